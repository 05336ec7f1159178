// The FTP session on libcurl: one easy handle for the whole session, so
// that its connection is reused from one upload to the next.
#include <curl/curl.h>
#include <sys/stat.h>

#include <cstdio>
#include <mutex>

#include "remote/ftpsession.h"

namespace nj::remote {

namespace {

// curl_global_init() has to run before other libcurl use, and more than one session may be made;
// call_once runs it a single time and makes concurrent callers wait.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// FTP commands end at a line break, so a CR or LF in a value would end its command early and start
// another; a NUL would cut off the text passed as a C string.
bool plainProtocolText(const std::string& text) {
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\0') return false;
    }
    return true;
}

// The password goes out as "PASS <password>"; the trace shows a mask.
std::string maskedLine(std::string line) {
    if (line.rfind("PASS ", 0) == 0) return "PASS ****";
    return line;
}

// Owns a libcurl string list. libcurl keeps only the pointer when the list is set as an option, so
// the object has to outlive the perform() that uses it. get() is null until something is appended.
class CurlSList {
  public:
    ~CurlSList() { curl_slist_free_all(list_); }
    void append(const std::string& text) { list_ = curl_slist_append(list_, text.c_str()); }
    curl_slist* get() const { return list_; }

  private:
    curl_slist* list_ = nullptr;
};

class CurlFtpSession : public FtpSession {
  public:
    CurlFtpSession(const std::atomic<bool>& cancel, FtpTimeLimits limits,
                   std::function<void(const std::string&)> trace, std::string trusted)
        : cancel_(cancel),
          limits_(limits),
          trace_(std::move(trace)),
          trustedCertificates_(std::move(trusted)) {
        initialiseCurlOnce();
    }
    ~CurlFtpSession() override { close(); }

    FtpOutcome upload(const FtpUploadJob& job) override;
    void close() override {
        if (handle_) curl_easy_cleanup(handle_);  // sends QUIT on the open connection
        handle_ = nullptr;
        connected_ = false;
        entryPath_.clear();
    }
    bool connected() const override { return connected_; }

  private:
    FtpOutcome failure(FtpStage stage, CURLcode code);
    // The failure, after which the connection is closed.
    FtpOutcome dropAfter(FtpStage stage, CURLcode code) {
        FtpOutcome outcome = failure(stage, code);
        close();
        outcome.connected = false;
        return outcome;
    }
    void commonOptions(const FtpUploadJob& job);
    CURLcode perform(const std::string& url, long timeoutMs);

    // libcurl calls this during a request; a non-zero result makes it abort, which is how cancel
    // ends a blocking call.
    static int progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<CurlFtpSession*>(self)->cancel_.load() ? 1 : 0;
    }
    static int debug(CURL*, curl_infotype type, char* data, size_t size, void* self);

    const std::atomic<bool>& cancel_;
    FtpTimeLimits limits_;
    std::function<void(const std::string&)> trace_;
    std::string trustedCertificates_;
    CURL* handle_ = nullptr;
    bool connected_ = false;
    std::string entryPath_;
    char errorText_[CURL_ERROR_SIZE] = {};
};

// Payload and TLS bytes are skipped; only commands, replies and libcurl's own notes reach the
// trace. data is not null-terminated, hence the explicit size.
int CurlFtpSession::debug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    auto* session = static_cast<CurlFtpSession*>(self);
    if (type != CURLINFO_TEXT && type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)
        return 0;
    std::string text(data, size);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const char* direction = type == CURLINFO_HEADER_OUT  ? "> "
                            : type == CURLINFO_HEADER_IN ? "< "
                                                         : "* ";
    session->trace_(direction + maskedLine(text));
    return 0;
}

FtpOutcome CurlFtpSession::failure(FtpStage stage, CURLcode code) {
    FtpOutcome outcome;
    outcome.failedAt = stage;
    outcome.code = static_cast<int>(code);
    outcome.detail = errorText_[0] ? errorText_ : curl_easy_strerror(code);
    if (code == CURLE_USE_SSL_FAILED)
        outcome.detail = "the server offers no TLS and the setup requires it; not logged in";
    outcome.connected = connected_;
    return outcome;
}

void CurlFtpSession::commonOptions(const FtpUploadJob& job) {
    curl_easy_reset(handle_);  // keeps the open connection and the login
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, errorText_);
    curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(handle_, CURLOPT_USERNAME, job.user.c_str());
    curl_easy_setopt(handle_, CURLOPT_PASSWORD, job.password.c_str());
    // TLS when the server offers it, so the password is not sent in the clear
    // where that can be avoided; a server without TLS is still served unless
    // the setup requires TLS (then nobody can talk the session down to plain
    // text and read the password).
    curl_easy_setopt(handle_, CURLOPT_USE_SSL,
                     static_cast<long>(job.requireTls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    if (!trustedCertificates_.empty())
        curl_easy_setopt(handle_, CURLOPT_CAINFO, trustedCertificates_.c_str());
    curl_easy_setopt(handle_, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connectMs));
    curl_easy_setopt(handle_, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                     static_cast<long>((limits_.connectMs + 999) / 1000));
    curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, &CurlFtpSession::progress);
    curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, this);
    if (trace_) {
        curl_easy_setopt(handle_, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(handle_, CURLOPT_DEBUGFUNCTION, &CurlFtpSession::debug);
        curl_easy_setopt(handle_, CURLOPT_DEBUGDATA, this);
    }
}

CURLcode CurlFtpSession::perform(const std::string& url, long timeoutMs) {
    errorText_[0] = '\0';
    curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, timeoutMs);
    return curl_easy_perform(handle_);
}

FtpOutcome CurlFtpSession::upload(const FtpUploadJob& job) {
    if (!handle_) {
        handle_ = curl_easy_init();
        if (!handle_) return failure(FtpStage::session, CURLE_FAILED_INIT);
    }
    if (!plainProtocolText(job.server) || !plainProtocolText(job.user) ||
        !plainProtocolText(job.password))
        return failure(FtpStage::connect, CURLE_URL_MALFORMAT);
    const std::string root = "ftp://" + job.server + "/";
    const long loginMs = 2L * limits_.connectMs;

    if (!connected_) {
        // Connect and log in, nothing else.
        commonOptions(job);
        curl_easy_setopt(handle_, CURLOPT_NOBODY, 1L);
        const CURLcode code = perform(root, loginMs);
        if (code != CURLE_OK) return dropAfter(FtpStage::connect, code);
        connected_ = true;
        char* entry = nullptr;
        if (curl_easy_getinfo(handle_, CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK && entry)
            entryPath_ = entry;
    }

    // From the login directory each time, so a relative directory names the
    // same place for every file of the session. Sent right before the
    // transfer, after whatever directory changes the client makes itself.
    CurlSList directoryCommands;
    if (!job.directory.empty()) {
        if (!plainProtocolText(job.directory))
            return dropAfter(FtpStage::directory, CURLE_QUOTE_ERROR);
        if (!entryPath_.empty() && job.directory.front() != '/')
            directoryCommands.append("CWD " + entryPath_);
        directoryCommands.append("CWD " + job.directory);
    }

    struct stat info {};
    std::FILE* file = std::fopen(job.localPath.c_str(), "rb");
    if (!file) {
        // Nothing to send; the directory is changed all the same.
        if (job.directory.empty()) return FtpOutcome{FtpStage::none, 0, {}, connected_};
        commonOptions(job);
        curl_easy_setopt(handle_, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(handle_, CURLOPT_QUOTE, directoryCommands.get());
        const CURLcode code = perform(root, loginMs);
        if (code != CURLE_OK) return dropAfter(FtpStage::directory, code);
        return FtpOutcome{FtpStage::none, 0, {}, connected_};
    }
    fstat(fileno(file), &info);
    if (!plainProtocolText(job.remoteName) || job.remoteName.find('/') != std::string::npos) {
        std::fclose(file);
        return failure(FtpStage::send, CURLE_URL_MALFORMAT);
    }
    // Sent under the temporary name and renamed once complete (in the same
    // directory: the renaming follows the directory change), so that a web
    // page showing the file never shows half an image.
    const std::string partName = ftpTemporaryName(job.remoteName);
    CurlSList renameCommands;
    renameCommands.append("RNFR " + partName);
    renameCommands.append("RNTO " + job.remoteName);
    commonOptions(job);
    curl_easy_setopt(handle_, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle_, CURLOPT_POSTQUOTE, renameCommands.get());
    curl_easy_setopt(handle_, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(handle_, CURLOPT_READDATA, file);
    if (directoryCommands.get())
        curl_easy_setopt(handle_, CURLOPT_PREQUOTE, directoryCommands.get());
    curl_easy_setopt(handle_, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(info.st_size));
    const long transferMs =
        limits_.fixedTransferMs +
        static_cast<long>(info.st_size * 1000 / std::max(1, limits_.bytesPerSecondFloor));
    char* escaped = curl_easy_escape(handle_, partName.c_str(), static_cast<int>(partName.size()));
    const std::string url = root + (escaped ? escaped : "");
    curl_free(escaped);
    const CURLcode code = perform(url, transferMs);
    std::fclose(file);
    // A command refused after the whole file went is the renaming: a failed
    // send (the file of the real name is left as it was). Before any byte
    // went, it is the directory change.
    curl_off_t sent = 0;
    curl_easy_getinfo(handle_, CURLINFO_SIZE_UPLOAD_T, &sent);
    if (code == CURLE_QUOTE_ERROR && info.st_size > 0 &&
        sent == static_cast<curl_off_t>(info.st_size)) {
        FtpOutcome outcome = failure(FtpStage::send, code);
        outcome.detail = "the server did not rename " + partName + " to " + job.remoteName + " (" +
                         outcome.detail + ")";
        return outcome;
    }
    if (code == CURLE_QUOTE_ERROR) return dropAfter(FtpStage::directory, code);
    if (code != CURLE_OK) return failure(FtpStage::send, code);
    return FtpOutcome{FtpStage::none, 0, {}, connected_};
}

}  // namespace

std::unique_ptr<FtpSession> makeCurlFtpSession(const std::atomic<bool>& cancel,
                                               FtpTimeLimits limits,
                                               std::function<void(const std::string&)> trace,
                                               std::string trustedCertificates) {
    return std::make_unique<CurlFtpSession>(cancel, limits, std::move(trace),
                                            std::move(trustedCertificates));
}

}  // namespace nj::remote

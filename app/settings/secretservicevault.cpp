/*
 * Stores and looks up the key through libsecret's asynchronous calls, each made to look
 * synchronous by runWithTimeout. That function turns a main context until the callback marks the
 * Call as done or the timer fires. A failure or time-out sets silent_, after which both methods
 * return at once and the service costs no further waiting.
 */
#include "app/settings/secretservicevault.h"

#include <libsecret/secret.h>

#include <string>

namespace nj::app::settings {

namespace {

const SecretSchema* keySchema() {
    static const SecretSchema schema = {
        "org.nightjar.PasswordKey",
        SECRET_SCHEMA_NONE,
        {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

constexpr const char* keyPurpose = "ftp-password-key";

// One asynchronous libsecret call run on a private main context, so that a
// service that never answers costs at most the time-out.
struct Call {
    // Set by the callback whatever the outcome; ok tells whether the call succeeded.
    bool done = false;
    bool ok = false;
    std::string text;
};

gboolean markTimedOut(gpointer flag) {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
}

template <class Start>
bool runWithTimeout(int timeoutMs, Call& call, Start start) {
    // libsecret delivers its result on the thread's default context. A private one lets the loop
    // below turn without running unrelated handlers of the program.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GCancellable* cancellable = g_cancellable_new();
    bool timedOut = false;
    GSource* timer = g_timeout_source_new(static_cast<guint>(timeoutMs));
    g_source_set_callback(timer, markTimedOut, &timedOut, nullptr);
    g_source_attach(timer, context);
    start(cancellable);
    while (!call.done && !timedOut) g_main_context_iteration(context, TRUE);
    // Cancelling does not end the call at once: its callback still has to run, and gets another
    // 500 ms for that.
    if (!call.done) {
        g_cancellable_cancel(cancellable);
        // Let the cancelled call finish so that nothing refers to call afterwards.
        bool graceOver = false;
        GSource* grace = g_timeout_source_new(500);
        g_source_set_callback(grace, markTimedOut, &graceOver, nullptr);
        g_source_attach(grace, context);
        while (!call.done && !graceOver) g_main_context_iteration(context, TRUE);
        g_source_destroy(grace);
        g_source_unref(grace);
    }
    g_source_destroy(timer);
    g_source_unref(timer);
    g_main_context_pop_thread_default(context);
    g_object_unref(cancellable);
    if (call.done) g_main_context_unref(context);
    // else: a call still refers to the context and to call; both are left
    // alone (the caller keeps call alive for the rest of the run).
    return call.done && !timedOut;
}

void lookupDone(GObject*, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<Call*>(data);
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_finish(result, &error);
    // No secret and no error means that the service answered but holds no key, which still counts
    // as success.
    call->ok = error == nullptr;
    if (secret) {
        call->text = secret;
        secret_password_free(secret);
    }
    if (error) g_error_free(error);
    call->done = true;
}

void storeDone(GObject*, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<Call*>(data);
    GError* error = nullptr;
    call->ok = secret_password_store_finish(result, &error) && error == nullptr;
    if (error) g_error_free(error);
    call->done = true;
}

}  // namespace

std::optional<Bytes> SecretServiceVault::loadKey() {
    if (silent_) return std::nullopt;
    // Kept alive for the run: a call that outlives its time-out may still finish.
    auto* call = new Call;
    const bool answered = runWithTimeout(timeoutMs_, *call, [call](GCancellable* cancellable) {
        secret_password_lookup(keySchema(), cancellable, lookupDone, call, "purpose", keyPurpose,
                               nullptr);
    });
    // The callback is still to come and will write to call, so it must not be deleted here.
    if (!call->done) {
        silent_ = true;
        return std::nullopt;
    }
    // A call that ended only through cancellation is done but not answered, and counts as a
    // failure.
    const bool ok = answered && call->ok;
    const std::string text = std::move(call->text);
    delete call;
    if (!ok) {
        silent_ = true;
        return std::nullopt;
    }
    auto key = fromHex(text);
    // The service works but has no usable key. silent_ stays false, so storeKey can still put one
    // there.
    if (!key || key->empty()) return std::nullopt;
    return key;
}

bool SecretServiceVault::storeKey(const Bytes& key) {
    if (silent_) return false;
    auto* call = new Call;
    // libsecret takes the secret as a zero-terminated string, which raw key bytes could cut short.
    const std::string hex = toHex(key);
    const bool answered =
        runWithTimeout(timeoutMs_, *call, [call, &hex](GCancellable* cancellable) {
            secret_password_store(keySchema(), SECRET_COLLECTION_DEFAULT,
                                  "Nightjar FTP password key", hex.c_str(), cancellable, storeDone,
                                  call, "purpose", keyPurpose, nullptr);
        });
    if (!call->done) {
        silent_ = true;
        return false;
    }
    const bool ok = answered && call->ok;
    delete call;
    if (!ok) silent_ = true;
    return ok;
}

}  // namespace nj::app::settings

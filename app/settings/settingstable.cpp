/*
 * Declares the settings as one list in which each entry joins a name, form, default and range to a
 * getter and a setter. These two reach the field through whichever SettingsTargets is passed in,
 * so the list itself holds no program state. buildTable runs once, on the first call of
 * settingDeclarations; settingsTable copies out the entries that belong to the store, and name
 * lookup, write order and defaults work on that copy, while configLineSetting searches the full
 * list. The setters check nothing and std::get throws on a value of another form, so a value read
 * from outside has to pass accepts before it goes to set.
 */
#include "app/settings/settingstable.h"

#include <cmath>
#include <filesystem>
#include <string_view>

namespace nj::app::settings {

namespace {

// The alternative held by fallback has to agree with form, because accepts compares against form
// while set unpacks that type. Nothing here checks it. Range, text limit and the store flags keep
// the defaults of SettingDef until the caller changes them.
SettingDef makeDef(std::string name, ValueForm form, Value fallback) {
    SettingDef def;
    def.name = std::move(name);
    def.form = form;
    def.defaultValue = std::move(fallback);
    return def;
}

// A plain function pointer, so only lambdas without captures convert to it. Settings that need an
// index, such as a slot or a matrix cell, write their own get and set instead. Returning a
// reference lets one accessor serve both reading and writing.
template <class Field>
using Access = Field& (*)(const SettingsTargets&);

// Without explicit bounds the whole 32-bit range is accepted. The fallback is not compared with
// the bounds, so a default outside them is possible.
SettingDef intSetting(std::string name, std::int32_t fallback, Access<int> field,
                      std::int32_t minimum = INT32_MIN, std::int32_t maximum = INT32_MAX) {
    SettingDef def = makeDef(std::move(name), ValueForm::integer, Value(fallback));
    def.minimum = minimum;
    def.maximum = maximum;
    def.get = [field](const SettingsTargets& t) { return Value(std::int32_t{field(t)}); };
    def.set = [field](const SettingsTargets& t, const Value& v) {
        field(t) = std::get<std::int32_t>(v);
    };
    return def;
}

// Any non-zero number reads as on.
SettingDef boolSetting(std::string name, bool fallback, Access<bool> field) {
    // The range is left fully open, so 2 or -1 is accepted and turns the field on. The field then
    // reads back as 1, not as the number that was given.
    SettingDef def = makeDef(std::move(name), ValueForm::integer, Value(std::int32_t{fallback}));
    def.get = [field](const SettingsTargets& t) { return Value(std::int32_t{field(t)}); };
    def.set = [field](const SettingsTargets& t, const Value& v) {
        field(t) = std::get<std::int32_t>(v) != 0;
    };
    return def;
}

// The 0 to 255 range is what makes the narrowing cast in set lossless: 255 passes accepts, while
// 256, which the cast would turn into 0, is refused there.
SettingDef byteSetting(std::string name, std::uint8_t fallback, Access<std::uint8_t> field) {
    SettingDef def = makeDef(std::move(name), ValueForm::integer, Value(std::int32_t{fallback}));
    def.minimum = 0;
    def.maximum = 255;
    def.get = [field](const SettingsTargets& t) { return Value(std::int32_t{field(t)}); };
    def.set = [field](const SettingsTargets& t, const Value& v) {
        field(t) = static_cast<std::uint8_t>(std::get<std::int32_t>(v));
    };
    return def;
}

// Has no range of its own; accepts only requires the number to be finite.
SettingDef doubleSetting(std::string name, double fallback, Access<double> field) {
    SettingDef def = makeDef(std::move(name), ValueForm::real, Value(fallback));
    def.get = [field](const SettingsTargets& t) { return Value(field(t)); };
    def.set = [field](const SettingsTargets& t, const Value& v) { field(t) = std::get<double>(v); };
    return def;
}

// Uses the single form rather than real because set unpacks a float. A Value holding a double
// would make std::get throw, even for the same number.
SettingDef floatSetting(std::string name, float fallback, Access<float> field) {
    SettingDef def = makeDef(std::move(name), ValueForm::single, Value(fallback));
    def.get = [field](const SettingsTargets& t) { return Value(field(t)); };
    def.set = [field](const SettingsTargets& t, const Value& v) { field(t) = std::get<float>(v); };
    return def;
}

// Keeps the default limit storedTextLimit, so a text of 78 bytes is accepted and one of 79 is not.
SettingDef textSetting(std::string name, std::string fallback, Access<std::string> field) {
    SettingDef def = makeDef(std::move(name), ValueForm::text, Value(std::move(fallback)));
    def.get = [field](const SettingsTargets& t) { return Value(field(t)); };
    def.set = [field](const SettingsTargets& t, const Value& v) {
        field(t) = std::get<std::string>(v);
    };
    return def;
}

// Differs from textSetting only in its limit; the accessor, get and set are the same.
SettingDef driverTextSetting(std::string name, std::string fallback, Access<std::string> field) {
    SettingDef def = textSetting(std::move(name), std::move(fallback), field);
    def.textLimit = driverTextLimit;
    return def;
}

// "WDMP1" .. "WDMP8": the source pipelines offered as WDM devices.
SettingDef wdmPipelineSetting(std::size_t slot) {
    // The slot counts from zero and the name from one, so slot 0 becomes "WDMP1". The slot is
    // captured by value and indexes the array unchecked, which makes the loop in buildTable
    // responsible for keeping it in range.
    SettingDef def = makeDef("WDMP" + std::to_string(slot + 1), ValueForm::text, Value(""));
    def.textLimit = driverTextLimit;
    def.get = [slot](const SettingsTargets& t) { return Value(t.drivers.wdmPipelines[slot]); };
    def.set = [slot](const SettingsTargets& t, const Value& v) {
        t.drivers.wdmPipelines[slot] = std::get<std::string>(v);
    };
    return def;
}

// Leaves inRegistry alone, so the setting is kept in the store and also has a line in
// configuration files.
SettingDef onLine(int line, SettingDef def) {
    def.configLine = line;
    return def;
}

// A setting kept only in configuration files; its field's own initial value
// is its default.
SettingDef configOnly(int line, SettingDef def) {
    // Clearing inRegistry keeps the entry out of settingsTable, and with that out of findSetting,
    // settingsWriteOrder and applySettingDefaults. Only settingDeclarations and configLineSetting
    // still reach it, which is why these entries can go without a name.
    def.inRegistry = false;
    def.written = false;
    def.configLine = line;
    return def;
}

// Expects enumerators numbered from 0 to maximum without gaps, since accepts lets through each
// number between them and set casts it directly. Callers spell out Enum because it can't be
// deduced from a lambda.
template <class Enum>
SettingDef enumSetting(std::string name, Enum& (*field)(const SettingsTargets&), int maximum) {
    SettingDef def = makeDef(std::move(name), ValueForm::integer, Value(std::int32_t{0}));
    def.minimum = 0;
    def.maximum = maximum;
    def.get = [field](const SettingsTargets& t) {
        return Value(static_cast<std::int32_t>(field(t)));
    };
    def.set = [field](const SettingsTargets& t, const Value& v) {
        field(t) = static_cast<Enum>(std::get<std::int32_t>(v));
    };
    return def;
}

// The setting stays in the store's table, so it still gets its default and can be found by name;
// settingsWriteOrder passes over it. That test covers numbers only: a text is written if its name
// is in textOrder, whatever this flag says.
SettingDef readOnly(SettingDef def) {
    def.written = false;
    return def;
}

// Written out by hand because enumSetting fixes the default at 0 and this one starts at 1.
SettingDef captureMethodSetting() {
    SettingDef def = makeDef("CM", ValueForm::integer, Value(std::int32_t{1}));
    def.minimum = 0;
    def.maximum = 2;
    def.get = [](const SettingsTargets& t) {
        return Value(static_cast<std::int32_t>(t.capture.captureMethod));
    };
    def.set = [](const SettingsTargets& t, const Value& v) {
        t.capture.captureMethod = static_cast<common::CaptureMethod>(std::get<std::int32_t>(v));
    };
    return def;
}

// The row text only forms the name, and channel alone picks the matrix row. Column 0 gives the
// letter A and column 4 gives E, so row "Blue" yields "BlueA" to "BlueE".
SettingDef matrixSetting(const char* row, int channel, int column) {
    SettingDef def =
        makeDef(std::string(row) + static_cast<char>('A' + column), ValueForm::real, Value(0.0));
    def.get = [channel, column](const SettingsTargets& t) {
        return Value(t.rawMatrix[channel][column]);
    };
    def.set = [channel, column](const SettingsTargets& t, const Value& v) {
        t.rawMatrix[channel][column] = std::get<double>(v);
    };
    return def;
}

// One builder for both halves of a card: index 0 gives "HEDp1" for the keyword and "HEDv1" for the
// value. The card is looked up afresh on each get and set, so no reference to it is held between
// calls.
SettingDef userCardSetting(bool keyword, int index, std::string fallback) {
    const std::string name = (keyword ? "HEDp" : "HEDv") + std::to_string(index + 1);
    SettingDef def = makeDef(name, ValueForm::text, Value(std::move(fallback)));
    def.get = [keyword, index](const SettingsTargets& t) {
        const auto& card = t.image.meta.fitsUserCards[index];
        return Value(keyword ? card.keyword : card.value);
    };
    def.set = [keyword, index](const SettingsTargets& t, const Value& v) {
        auto& card = t.image.meta.fitsUserCards[index];
        (keyword ? card.keyword : card.value) = std::get<std::string>(v);
    };
    return def;
}

// get and set work as for any other text setting. The secret flag is only a mark, which the code
// that stores the value has to look at.
SettingDef ftpPasswordSetting() {
    SettingDef def = textSetting(
        "FTPp", remote::defaultFtpPassword,
        [](const SettingsTargets& t) -> std::string& { return t.remote.ftp.ftpPassword; });
    def.secret = true;
    return def;
}

// The order of the add calls is the order of settingsTable, and so the order in which
// settingsWriteOrder lists the numbers. Moving a line here moves the value there. Positions in
// configuration files don't depend on it, as they come from configLine.
std::vector<SettingDef> buildTable() {
    std::vector<SettingDef> table;
    auto add = [&table](SettingDef def) { table.push_back(std::move(def)); };

    add(onLine(3, captureMethodSetting()));
    add(onLine(28, boolSetting("COLR", false, [](const SettingsTargets& t) -> bool& {
                   return t.image.colourImages;
               })));
    add(boolSetting("AVIS", false,
                    [](const SettingsTargets& t) -> bool& { return t.capture.saveAvi; }));
    add(boolSetting("RAWF", false,
                    [](const SettingsTargets& t) -> bool& { return t.capture.rawColour; }));
    SettingDef dir = textSetting("DIR", "", [](const SettingsTargets& t) -> std::string& {
        return t.capture.imageDirectory;
    });
    // From here on the empty fallback is not used: defaultNow looks at the kind first and asks for
    // the process's directory.
    dir.defaultKind = DefaultKind::currentDirectory;
    add(onLine(34, std::move(dir)));
    // A default-constructed image supplies the mask texts, so the defaults exist in one place and
    // changing them in WorkingImage changes them here too.
    const imagefiles::WorkingImage defaults;
    // Makes "CM0", "CM1" and "CM2". They don't clash with "CM" because findSetting compares whole
    // names.
    for (int width = 0; width < 3; ++width) {
        SettingDef mask = makeDef("CM" + std::to_string(width), ValueForm::text,
                                  Value(defaults.colourMaskText[width]));
        mask.get = [width](const SettingsTargets& t) {
            return Value(t.image.colourMaskText[width]);
        };
        mask.set = [width](const SettingsTargets& t, const Value& v) {
            t.image.colourMaskText[width] = std::get<std::string>(v);
        };
        add(std::move(mask));
    }
    // Ties each name to its channel constant explicitly, so the stored names stay right whatever
    // numbers the constants have. The loops below add fifteen entries, "BlueA" through "RedE", in
    // this row order.
    const std::pair<const char*, int> rows[] = {
        {"Blue", imagefiles::blue}, {"Green", imagefiles::green}, {"Red", imagefiles::red}};
    for (const auto& [row, channel] : rows) {
        for (int column = 0; column < 5; ++column) add(matrixSetting(row, channel, column));
    }

    add(onLine(12, intSetting("CAM", 0, [](const SettingsTargets& t) -> int& {
                   return t.longExposure.cameraPort;
               })));
    // For this and the four state settings after it, set only stores the byte and does not call
    // portStatesChanged. Whoever changes the states through the table has to call it afterwards,
    // testing it first, since it may be empty and calling an empty std::function throws.
    add(onLine(13, byteSetting("QSTA", 7, [](const SettingsTargets& t) -> std::uint8_t& {
                   return t.longExposure.quiescentState;
               })));
    add(onLine(14, byteSetting("ISTA", 0, [](const SettingsTargets& t) -> std::uint8_t& {
                   return t.longExposure.integrationState;
               })));
    add(onLine(15, byteSetting("ESTA", 7, [](const SettingsTargets& t) -> std::uint8_t& {
                   return t.longExposure.postState;
               })));
    add(onLine(16, byteSetting("DSTA", 15, [](const SettingsTargets& t) -> std::uint8_t& {
                   return t.longExposure.disabledState;
               })));
    add(onLine(17, byteSetting("FSTA", 4, [](const SettingsTargets& t) -> std::uint8_t& {
                   return t.longExposure.finaleState;
               })));
    // The trailing 0 is the minimum, so negative times are refused; there is no upper bound.
    add(onLine(19,
               intSetting(
                   "ETIM", 10000,
                   [](const SettingsTargets& t) -> int& { return t.longExposure.exposureMs; }, 0)));
    add(intSetting(
        "FTIM", 10, [](const SettingsTargets& t) -> int& { return t.longExposure.finaleMs; }, 0));
    add(onLine(20, intSetting(
                       "PTIM", 10,
                       [](const SettingsTargets& t) -> int& { return t.longExposure.postMs; }, 0)));
    add(intSetting(
        "LOGMAX", 16000, [](const SettingsTargets& t) -> int& { return t.longExposure.logMaxMs; },
        1, 300000));
    add(intSetting(
        "LOGSTEPS", 4, [](const SettingsTargets& t) -> int& { return t.longExposure.logSteps; }, 1,
        10));
    // The field is an int, which Access<bool> can't bind to, so this switch is an intSetting
    // limited to 0 and 1. Unlike a boolSetting it refuses 2.
    add(intSetting(
        "LOGSING", 1,
        [](const SettingsTargets& t) -> int& { return t.longExposure.logProportional; }, 0, 1));
    add(boolSetting("S8AO", false,
                    [](const SettingsTargets& t) -> bool& { return t.longExposure.sac8AmpOff; }));
    add(boolSetting("S8HR", false, [](const SettingsTargets& t) -> bool& {
        return t.longExposure.sac8HighResolution;
    }));
    add(boolSetting("S8AI", false, [](const SettingsTargets& t) -> bool& {
        return t.longExposure.sac8AlternateInterlace;
    }));
    add(boolSetting("S8MF", false, [](const SettingsTargets& t) -> bool& {
        return t.longExposure.sac8MatchFields;
    }));

    // The lower bound is the constant for the INDI port rather than 0 or 1, so that choice can be
    // stored like a port number. There is no upper bound.
    add(onLine(4,
               intSetting(
                   "CP", 1, [](const SettingsTargets& t) -> int& { return t.guide.guideComPort; },
                   ports::indiGuidePort)));
    add(driverTextSetting(
        "INMS", guiding::GuideSettings{}.indiMountServer,
        [](const SettingsTargets& t) -> std::string& { return t.guide.indiMountServer; }));
    add(driverTextSetting("INMD", "", [](const SettingsTargets& t) -> std::string& {
        return t.guide.indiMountDevice;
    }));
    add(intSetting(
        "SGF", 0, [](const SettingsTargets& t) -> int& { return t.guide.serialFormat; }, 0, 2));
    add(intSetting(
        "NPIN", 7, [](const SettingsTargets& t) -> int& { return t.guide.northPin; }, 0, 7));
    add(intSetting(
        "SPIN", 6, [](const SettingsTargets& t) -> int& { return t.guide.southPin; }, 0, 7));
    add(intSetting(
        "EPIN", 5, [](const SettingsTargets& t) -> int& { return t.guide.eastPin; }, 0, 7));
    add(intSetting(
        "WPIN", 4, [](const SettingsTargets& t) -> int& { return t.guide.westPin; }, 0, 7));
    add(boolSetting("ACTL", false,
                    [](const SettingsTargets& t) -> bool& { return t.guide.activeLow; }));
    add(boolSetting("LOSF", false,
                    [](const SettingsTargets& t) -> bool& { return t.guide.losmandy; }));
    add(onLine(27, boolSetting("MR", false, [](const SettingsTargets& t) -> bool& {
                   return t.guide.guideMirror;
               })));
    add(onLine(
        5, intSetting(
               "RO", 0, [](const SettingsTargets& t) -> int& { return t.guide.guideRotation; }, 0,
               3)));
    add(onLine(26, boolSetting("RM", false, [](const SettingsTargets& t) -> bool& {
                   return t.alignment.refineManual;
               })));
    add(intSetting(
        "CRW", 1, [](const SettingsTargets& t) -> int& { return t.coldPixels.replaceWith; }, 0, 2));
    add(intSetting(
        "CDR", 1, [](const SettingsTargets& t) -> int& { return t.coldPixels.detectRange; }, 0, 1));
    add(floatSetting("CTH", 0.1f,
                     [](const SettingsTargets& t) -> float& { return t.coldPixels.threshold; }));
    add(doubleSetting("HighC", 95.0, [](const SettingsTargets& t) -> double& {
        return t.logCombine.highCrossover;
    }));
    add(doubleSetting("LowC", 45.0, [](const SettingsTargets& t) -> double& {
        return t.logCombine.lowCrossover;
    }));
    // The minimum has to include -1, the value before a camera is chosen; otherwise a store
    // written in that state could not be read back.
    add(intSetting(
        "CAMTYPE", -1, [](const SettingsTargets& t) -> int& { return t.cameraType; }, -1, 5));
    add(intSetting("LastDriver", -1,
                   [](const SettingsTargets& t) -> int& { return t.sources.lastDriver; }));
    add(textSetting(
        "TWAT", "Hauppauge WinTV USB Pro Capture",
        [](const SettingsTargets& t) -> std::string& { return t.longExposure.twainWindowTitle; }));
    add(readOnly(intSetting(
        "HollisBrant", 0, [](const SettingsTargets& t) -> int& { return t.sources.hollisBrant; }, 0,
        3)));
    add(onLine(36, textSetting("FTPs", remote::defaultFtpServer,
                               [](const SettingsTargets& t) -> std::string& {
                                   return t.remote.ftp.ftpServer;
                               })));
    add(onLine(37, textSetting("FTPu", "username", [](const SettingsTargets& t) -> std::string& {
                   return t.remote.ftp.ftpUser;
               })));
    add(onLine(40, textSetting("FTPd", "directory", [](const SettingsTargets& t) -> std::string& {
                   return t.remote.ftp.ftpDirectory;
               })));
    add(onLine(39, textSetting("FTPf", "filename", [](const SettingsTargets& t) -> std::string& {
                   return t.remote.ftp.ftpFileName;
               })));
    add(onLine(38, ftpPasswordSetting()));
    add(boolSetting("FTPTLS", false,
                    [](const SettingsTargets& t) -> bool& { return t.remote.ftp.ftpRequireTls; }));
    add(textSetting(
        "SHST", remote::defaultShellCommand,
        [](const SettingsTargets& t) -> std::string& { return t.remote.shell.shellCommand; }));
    add(intSetting(
        "EPORT", -1,
        [](const SettingsTargets& t) -> int& { return t.remote.externalPort.externalPort; }, -1,
        7));
    // As with the colour masks, a default-constructed record supplies the card defaults.
    const imagefiles::ImageMetadata meta;
    // All four keywords come before the first value, so the table runs HEDp1 to HEDp4 and then
    // HEDv1 to HEDv4, not card by card.
    for (int i = 0; i < 4; ++i) add(userCardSetting(true, i, meta.fitsUserCards[i].keyword));
    for (int i = 0; i < 4; ++i) add(userCardSetting(false, i, meta.fitsUserCards[i].value));
    add(boolSetting("SUSC", false,
                    [](const SettingsTargets& t) -> bool& { return t.window.autoCentreOff; }));
    add(boolSetting("NIGHT", false,
                    [](const SettingsTargets& t) -> bool& { return t.window.nightVision; }));
    // One entry per slot. The names in settingsWriteOrder are a separate fixed list, so a change
    // of maxWdmSlots has to be matched there.
    for (std::size_t slot = 0; slot < std::size_t{sources::maxWdmSlots}; ++slot)
        add(wdmPipelineSetting(slot));
    add(driverTextSetting(
        "ARTL", sources::defaultArtemisLibrary,
        [](const SettingsTargets& t) -> std::string& { return t.drivers.artemisLibrary; }));
    add(driverTextSetting(
        "INDS", sources::defaultIndiServer,
        [](const SettingsTargets& t) -> std::string& { return t.drivers.indiServer; }));
    add(driverTextSetting(
        "INDD", "", [](const SettingsTargets& t) -> std::string& { return t.drivers.indiCamera; }));
    // The video recorder and the simulator's planetary mode.
    add(intSetting(
        "VRFMT", 0, [](const SettingsTargets& t) -> int& { return t.drivers.videoRecord.format; },
        0, 1));
    // The maximum is the recording dialog's own constant, which keeps the store and the dialog to
    // one limit; VRSECS does the same.
    add(intSetting(
        "VRFRAMES", 0,
        [](const SettingsTargets& t) -> int& { return t.drivers.videoRecord.frameLimit; }, 0,
        capture::VideoRecordDialog::maxFrames));
    add(intSetting(
        "VRSECS", 0,
        [](const SettingsTargets& t) -> int& { return t.drivers.videoRecord.secondsLimit; }, 0,
        capture::VideoRecordDialog::maxSeconds));
    add(textSetting("VRDIR", "", [](const SettingsTargets& t) -> std::string& {
        return t.drivers.videoRecord.folder;
    }));
    add(textSetting("VRNAME", capture::VideoRecordSettings{}.namePattern,
                    [](const SettingsTargets& t) -> std::string& {
                        return t.drivers.videoRecord.namePattern;
                    }));
    add(boolSetting("SIMPLANET", false,
                    [](const SettingsTargets& t) -> bool& { return t.drivers.planet.enabled; }));
    add(intSetting(
        "SIMPW", 640, [](const SettingsTargets& t) -> int& { return t.drivers.planet.width; }, 8,
        4096));
    add(intSetting(
        "SIMPH", 480, [](const SettingsTargets& t) -> int& { return t.drivers.planet.height; }, 8,
        4096));
    add(intSetting(
        "SIMPBITS", 8, [](const SettingsTargets& t) -> int& { return t.drivers.planet.pixelDepth; },
        8, 16));
    add(doubleSetting("SIMPFPS", 300.0, [](const SettingsTargets& t) -> double& {
        return t.drivers.planet.frameRateHz;
    }));
    add(readOnly(intSetting(
        "NOEL", 50, [](const SettingsTargets& t) -> int& { return t.window.splashCount; }, 0)));
    // Kept only in configuration files.
    using T = const SettingsTargets&;
    // The fallback of 0 lies below the minimum of 1, but applySettingDefaults never applies it,
    // because configuration-only entries are not in settingsTable. The same holds for the next
    // entry.
    add(configOnly(1, intSetting(
                          "", 0, [](T t) -> int& { return t.capture.framesPerImage; }, 1, 9000)));
    add(configOnly(2, intSetting(
                          "", 0, [](T t) -> int& { return t.capture.totalImages; }, 1, 1200)));
    add(configOnly(6, intSetting(
                          "", 0, [](T t) -> int& { return t.alignment.cursorType; }, 0, 2)));
    add(configOnly(7, intSetting("", 0, [](T t) -> int& { return t.guide.minImpulse; })));
    add(configOnly(8, intSetting("", 0, [](T t) -> int& { return t.guide.defaultImpulse; })));
    add(configOnly(9, intSetting("", 0, [](T t) -> int& { return t.guide.maxImpulse; })));
    add(configOnly(10, intSetting(
                           "", 0, [](T t) -> int& { return t.capture.timeLapseMs; }, 0)));
    add(configOnly(
        11,
        enumSetting<common::AutoContrastMode>(
            "", [](T t) -> common::AutoContrastMode& { return t.capture.autoContrastMode; }, 2)));
    add(configOnly(21, intSetting(
                           "", 0, [](T t) -> int& { return t.remote.ftp.ftpFormat; }, -1, 1)));
    add(configOnly(22,
                   boolSetting("", false, [](T t) -> bool& { return t.guide.impulsesInFrames; })));
    add(configOnly(23,
                   boolSetting("", false, [](T t) -> bool& { return t.remote.ftp.ftpEnabled; })));
    add(configOnly(24,
                   boolSetting("", false, [](T t) -> bool& { return t.remote.ftp.ftpTimeTag; })));
    add(configOnly(25, boolSetting("", false, [](T t) -> bool& { return t.capture.saveFits; })));
    add(configOnly(
        29, boolSetting("", false, [](T t) -> bool& { return t.capture.displayDuringCapture; })));
    add(configOnly(30,
                   boolSetting("", false, [](T t) -> bool& { return t.capture.autoAddAligned; })));
    add(configOnly(
        31, boolSetting("", false, [](T t) -> bool& { return t.longExposure.parallelControl; })));
    add(configOnly(32,
                   doubleSetting("", 0.0, [](T t) -> double& { return t.capture.blackFraction; })));
    add(configOnly(33,
                   doubleSetting("", 0.0, [](T t) -> double& { return t.capture.whiteFraction; })));
    add(configOnly(
        35, textSetting("", "", [](T t) -> std::string& { return t.capture.fileNamePrefix; })));
    add(configOnly(41,
                   textSetting("", "", [](T t) -> std::string& { return t.remote.ftp.ftpTitle; })));
    return table;
}

}  // namespace

bool SettingDef::accepts(const Value& value) const {
    // Has to come first: the std::get calls below throw if the value holds another form.
    if (formOf(value) != form) return false;
    if (form == ValueForm::integer) {
        const auto number = std::get<std::int32_t>(value);
        // Both bounds are inclusive. For a range of 0 to 7, 7 is taken and 8 is refused.
        return number >= minimum && number <= maximum;
    }
    // size() counts bytes, not characters, so in a multi-byte encoding accented letters use up the
    // limit faster. A text of exactly textLimit bytes still passes.
    if (form == ValueForm::text) return std::get<std::string>(value).size() <= textLimit;
    // No setting means anything by an infinity or a NaN, and they would make
    // the arithmetic done with it (the RAW demosaic) undefined.
    if (form == ValueForm::real) return std::isfinite(std::get<double>(value));
    if (form == ValueForm::single) return std::isfinite(std::get<float>(value));
    return true;
}

// The directory is asked for on each call, so the result follows a change of directory made in
// between. It is not measured against textLimit: a path longer than the limit is still returned as
// the default.
Value SettingDef::defaultNow() const {
    if (defaultKind == DefaultKind::currentDirectory) {
        std::error_code error;
        // The overload taking an error_code reports failure through it, for example when the
        // directory has been deleted; the default is then an empty text.
        const auto path = std::filesystem::current_path(error);
        return Value(error ? std::string() : common::withTrailingSeparator(path.string()));
    }
    return defaultValue;
}

// Built on the first call and never changed afterwards, so references and pointers into it stay
// valid while the program runs.
const std::vector<SettingDef>& settingDeclarations() {
    static const std::vector<SettingDef> declarations = buildTable();
    return declarations;
}

// Holds copies of the declarations. The entry found here for a setting and the one
// configLineSetting returns for it are therefore different objects, to be matched by name and not
// by address.
const std::vector<SettingDef>& settingsTable() {
    static const std::vector<SettingDef> table = [] {
        std::vector<SettingDef> kept;
        for (const SettingDef& def : settingDeclarations())
            if (def.inRegistry) kept.push_back(def);
        return kept;
    }();
    return table;
}

const SettingDef* configLineSetting(int line) {
    for (const SettingDef& def : settingDeclarations())
        if (def.configLine == line) return &def;
    return nullptr;
}

// The match is exact and case matters. Unknown names give null, and so does an empty one, since
// the nameless configuration-only entries are not in this table.
const SettingDef* findSetting(const std::string& name) {
    for (const auto& def : settingsTable()) {
        if (def.name == name) return &def;
    }
    return nullptr;
}

std::vector<const SettingDef*> settingsWriteOrder() {
    // A new text setting has to be added here by hand, or it is read at start but never written.
    // Each name must also exist in the table: a misspelt one makes findSetting return null, and
    // that null goes into the result.
    static constexpr std::string_view textOrder[] = {
        "CM0",   "CM1",   "CM2",    "DIR",   "FTPs",  "FTPu",  "FTPp",  "FTPd",  "FTPf",
        "HEDp1", "HEDp2", "HEDp3",  "HEDp4", "HEDv1", "HEDv2", "HEDv3", "HEDv4", "SHST",
        "TWAT",  "WDMP1", "WDMP2",  "WDMP3", "WDMP4", "WDMP5", "WDMP6", "WDMP7", "WDMP8",
        "ARTL",  "VRDIR", "VRNAME", "INDS",  "INDD",  "INMS",  "INMD"};
    std::vector<const SettingDef*> order;
    for (const auto& def : settingsTable()) {
        // Takes the integer, real and single entries. HollisBrant and NOEL drop out here because
        // readOnly cleared their written flag.
        if (def.written && def.form != ValueForm::text) order.push_back(&def);
    }
    for (const auto name : textOrder) order.push_back(findSetting(std::string(name)));
    return order;
}

void applySettingDefaults(const SettingsTargets& targets) {
    // Overwrites whatever the fields hold, so it has to run before stored values are loaded; a
    // stored value that is then refused leaves the default standing. The defaults go to set
    // without passing accepts, and fields bound only to configuration lines are not touched.
    for (const auto& def : settingsTable()) def.set(targets, def.defaultNow());
}

}  // namespace nj::app::settings

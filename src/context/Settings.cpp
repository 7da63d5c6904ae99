/*
 * Finds a setting's value in the environment or in the configuration files, and refuses lines and
 * values a key does not take. Settings::value looks for TAVORIN_<KEY> first; without it, the files
 * are loaded once into a shared cache: the module's, then the system's, then the user's, later
 * ones overriding earlier ones. Each setting line passes findKey, valueText and accepted before it
 * is stored under its lower-case key. check applies the same rules to the environment, which value
 * returns unchecked. After reload or setModuleDir the next load reads the files again.
 */
#include "context/Settings.h"

#include "context/PrintSetup.h"
#include "values/ComponentError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QStringConverter>
#include <QStringList>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// Empty until setModuleDir gives a folder; while it is empty, moduleDir falls back on other
// folders.
QString& moduleDirectory() {
    static QString dir;
    return dir;
}

// The loaded flag alone says whether the values may be used: reload clears just the flag, and the
// old values stay in the hash until a complete load replaces them.
struct SettingsCache {
    bool loaded = false;
    QHash<QString, QString> values;
};

SettingsCache& cache() {
    static SettingsCache c;
    return c;
}

// Does not return; readFile relies on this when it uses key right after the null check.
[[noreturn]] void refuseLine(const QString& path, int line, const QString& why) {
    throw ComponentError(ComponentError::Application,
                         u"%1 line %2: %3"_s.arg(path).arg(line).arg(why));
}

bool oneOf(const QString& value, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&value](const char* word) {
        return value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    });
}

// A control string that sends no control character would only print its letters on the
// form: a mistyped keyword ("epson") is caught here instead.
bool isControlString(const QString& key, const QString& value) {
    // controlString's exception becomes a plain false here, so that readFile and check can throw
    // their own message, which names the file's line or the environment variable.
    try {
        const QByteArray bytes = controlString(key, value);
        return std::any_of(bytes.begin(), bytes.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7f;
        });
    } catch (const ComponentError&) {
        return false;
    }
}

// Whether the value is one the key takes. An empty value is the key's default wherever a
// default stands for it.
bool accepted(const QString& key, const QString& text) {
    // Outer blanks are ignored for the check alone; the caller's text keeps them.
    const QString value = text.trimmed();
    const auto is = [&key](const char* name) {
        return key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    if (is("PrintMode")) {
        return value.isEmpty() || oneOf(value, {"pdf", "text"});
    }
    if (is("TextLineEnd")) {
        return value.isEmpty() || oneOf(value, {"crlf", "lf", "cr"});
    }
    if (is("TextCondensed")) {
        return value.isEmpty() || oneOf(value, {"none", "escp", "escp2", "proprinter"}) ||
               isControlString(key, value);
    }
    if (is("TextCondensedOff")) {
        return value.isEmpty() || isControlString(key, value);
    }
    if (is("TextEncoding")) {
        // The encoder is invalid when Qt has no converter of that name, so the answer depends on
        // the system the program runs on.
        return value.isEmpty() || QStringEncoder(value.toUtf8().constData()).isValid();
    }
    if (is("Archive")) {
        return value.isEmpty() || oneOf(value, {"on", "off"});
    }
    if (is("MailSecurity")) {
        return value.isEmpty() || oneOf(value, {"starttls", "tls", "none"});
    }
    if (is("SslMode")) {
        return value.isEmpty() ||
               oneOf(value, {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"});
    }
    if (is("Clock")) {
        // The same pattern stands in Clock::now, and the two must change together, or a value
        // accepted here would be refused there. A date that does not exist, such as
        // 2023-02-30T08:00:00, is refused too.
        return value.isEmpty() || QDateTime::fromString(value, u"yyyy-MM-ddTHH:mm:ss"_s).isValid();
    }
    // A key without a branch above takes any text, so a new key with a limited set of values needs
    // a branch here as well as its entry in keys().
    return true;
}

// The result points into the static list of keys(), so it outlives the call and the caller does
// not own it. Null means that no key has this name in any letter case.
const SettingKey* findKey(const QString& name) {
    const QList<SettingKey>& keys = Settings::keys();
    const auto it = std::find_if(keys.begin(), keys.end(), [&name](const SettingKey& key) {
        return name.compare(QLatin1String(key.name), Qt::CaseInsensitive) == 0;
    });
    return it == keys.end() ? nullptr : &*it;
}

QString keyNames() {
    QStringList names;
    for (const SettingKey& key : Settings::keys()) {
        names << QLatin1String(key.name);
    }
    return names.join(u", "_s);
}

// The value as the file writes it: the rest of the line, ';' and '#' in it included (an
// INI reader would cut the value at ';'). "\\" stands for one backslash, as the files of
// earlier versions wrote it; double quotes around the value keep its outer blanks, with \"
// for a quote inside. Every other backslash is the value's own (\e, \x0f of the control
// strings).
QString valueText(const QString& path, int number, const QString& key, const QString& written) {
    const bool quoted = written.startsWith(QLatin1Char('"'));
    QString value;
    qsizetype i = quoted ? 1 : 0;
    bool closed = false;
    for (; i < written.size(); ++i) {
        const QChar c = written.at(i);
        // At the end of the text next is a null character, which matches neither a backslash nor a
        // quote, so a single last backslash is kept as it is.
        const QChar next = i + 1 < written.size() ? written.at(i + 1) : QChar();
        if (c == QLatin1Char('\\') &&
            (next == QLatin1Char('\\') || (quoted && next == QLatin1Char('"')))) {
            // Takes the escaped character and skips it, so it is not looked at again as an escape
            // or a closing quote. Both \\x0f and \x0f in a file therefore give the value \x0f.
            value += next;
            ++i;
        } else if (quoted && c == QLatin1Char('"')) {
            closed = true;
            break;
        } else {
            value += c;
        }
    }
    // The closing quote must be the last character. In "a b" c it stands at index 4 while the last
    // index is 6, so the line is refused instead of losing the rest.
    if (quoted && (!closed || i != written.size() - 1)) {
        refuseLine(path, number,
                   u"the value of %1 opens a quote that does not close at the "
                   u"end of the line (a quote inside is written \\\")"_s.arg(key));
    }
    return value;
}

// The file's settings, each checked where it stands, so an error names the file and the
// line. QSettings is not used: it cuts a value at ';' and forgets where a key stood.
void readFile(const QString& path, QHash<QString, QString>& into) {
    // A file that is not there just adds nothing, since each of the places is optional; one that
    // exists but cannot be opened is an error.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        throw ComponentError(
            ComponentError::Application,
            u"cannot read the settings file %1: %2"_s.arg(path, file.errorString()));
    }
    // Starts empty for each file: a key repeated within one file is refused, while the same key in
    // a file read later overrides the earlier value.
    QHash<QString, int> lineOf;
    int number = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Counted before the line is judged, so blank and comment lines count too and the number
        // in an error starts at 1, as in an editor.
        ++number;
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            if (line.compare(QLatin1String("[General]"), Qt::CaseInsensitive) != 0) {
                refuseLine(path, number,
                           u"the section %1 is not read: settings stand at the "
                           u"top of the file or under [General]"_s.arg(line));
            }
            continue;
        }
        // The first '=' divides the line, so a value may hold more of them: "MailSubject = A=B"
        // sets MailSubject to "A=B".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            refuseLine(path, number, u"\"%1\" is no KEY=VALUE line"_s.arg(line));
        }
        const QString written = line.left(eq).trimmed();
        const SettingKey* key = findKey(written);
        if (key == nullptr) {
            refuseLine(path, number,
                       u"unknown setting \"%1\" (the settings are %2)"_s.arg(written, keyNames()));
        }
        // From here on the key has the spelling of keys(), however the file wrote it, so messages
        // and the duplicate check see one name.
        const QString name = QLatin1String(key->name);
        if (const auto earlier = lineOf.constFind(name.toLower()); earlier != lineOf.cend()) {
            // Which of the two did the administrator mean? The file says both.
            refuseLine(path, number,
                       u"%1 is set again (line %2 sets it already)"_s.arg(name).arg(*earlier));
        }
        lineOf.insert(name.toLower(), number);
        const QString value = valueText(path, number, name, line.mid(eq + 1).trimmed());
        if (!accepted(name, value)) {
            refuseLine(
                path, number,
                u"the %1 setting \"%2\" is not %3"_s.arg(name, value, QLatin1String(key->accepts)));
        }
        // An empty value is stored like any other: it hides a value from a file read before, and
        // Settings::value then gives empty instead of its caller's default.
        into.insert(name.toLower(), value);
    }
}

void load() {
    SettingsCache& c = cache();
    if (c.loaded) {
        return;
    }
    // Collected apart from the cache: if a file is refused, the exception leaves loaded false, and
    // the next call reads the files and reports the error again instead of using half of them.
    QHash<QString, QString> values;
    readFile(QDir(Settings::moduleDir()).filePath(u"tavorin.conf"_s), values);
    // The machine's files, the least important first: the first folder of XDG_CONFIG_DIRS
    // wins over the later ones, and the user's own file over all of them.
    const QStringList systemFiles = Settings::systemFiles();
    // With XDG_CONFIG_DIRS as "/a:/b" the file under /b is read first and the one under /a after
    // it, so /a's values replace those of /b.
    for (auto it = systemFiles.crbegin(); it != systemFiles.crend(); ++it) {
        readFile(*it, values);
    }
    readFile(Settings::userFile(), values);
    c.values = values;
    c.loaded = true;
}

} // namespace

// Each entry starts with the key's name and the text for what it accepts, which error messages
// place after "is not" and so must read on from there. The last text only describes the default:
// the value used comes from the defaultValue of the call or from the caller's handling of an empty
// value.
const QList<SettingKey>& Settings::keys() {
    static const QList<SettingKey> list = {
        {"VatNo", "any text", "empty"},
        {"Login", "a database login name", "sa"},
        {"OdbcDriver", "an ODBC driver name", "SQL Server"},
        {"SslMode", "disable, allow, prefer, require, verify-ca or verify-full",
         "libpq's (prefer)"},
        {"TemplateDir", "a folder", "the module's folder"},
        {"Clock", "a local time written YYYY-MM-DDTHH:MM:SS", "the system clock"},
        {"HospitalCompany", "any text", "empty"},
        {"HospitalAddress", "any text", "empty"},
        {"HospitalTin", "any text", "empty"},
        {"HospitalPhone", "any text", "empty"},
        {"Printer", "a CUPS queue", "the CUPS default"},
        {"PrintMode", "pdf or text", "pdf"},
        {"TextPrinters", "CUPS queues separated by commas or blanks", "none"},
        {"TextLineEnd", "crlf, lf or cr", "crlf"},
        {"TextCondensed",
         "none, escp, escp2, proprinter or a control string (ASCII with at least one control "
         "character: \\xHH, \\e, \\r, \\n, \\t, \\f, \\\\)",
         "none"},
        {"TextCondensedOff",
         "a control string (ASCII with at least one control character: \\xHH, \\e, \\r, "
         "\\n, \\t, \\f, \\\\)",
         "DC2 after escp, escp2 and proprinter, else nothing"},
        {"TextEncoding", "a character set this system converts to (UTF-8, ISO-8859-1, ...)",
         "UTF-8"},
        {"Archive", "on or off", "off"},
        {"ArchiveKeyFile",
         "a file of at least 16 bytes that only its owner may read or write: the key the "
         "archive's digests are made with (HMAC-SHA-256)",
         "none: the digests are plain SHA-256"},
        {"SigningCertificate",
         "a PKCS#12 file with the certificate and private key every PDF is signed with",
         "none: PDFs are not signed"},
        {"SigningPasswordFile",
         "a file only its owner can read whose first line is the PKCS#12 file's password", "none"},
        {"MailServer", "the SMTP server of --mail as host[:port]", "none: mail is refused"},
        {"MailSecurity", "starttls, tls or none", "starttls"},
        {"MailLogin", "the login at the mail server", "none"},
        {"MailPasswordFile",
         "a file only its owner can read whose first line is the mail login's password", "none"},
        {"MailFrom", "the sender's mail address", "none: mail is refused"},
        {"MailSubject", "a text with {Admission}, {HospitalNumber}, {Patient} and {Amount}",
         "Statement of account, admission {Admission}"},
        {"MailBody", "a text with {Admission}, {HospitalNumber}, {Patient} and {Amount}",
         "a short letter naming the admission and the amount"},
        {"MailCaFile", "a PEM file of the authorities trusted besides the system's",
         "the system's"},
    };
    return list;
}

// Loads the files first, so their errors come before those of the environment. It stops at the
// first refused variable, in the order of keys().
void Settings::check() {
    load();
    for (const SettingKey& key : keys()) {
        const QByteArray envName = "TAVORIN_" + QByteArray(key.name).toUpper();
        if (!qEnvironmentVariableIsSet(envName.constData())) {
            continue;
        }
        const QString value = qEnvironmentVariable(envName.constData());
        if (!accepted(QLatin1String(key.name), value)) {
            throw ComponentError(ComponentError::Application,
                                 u"The %1 setting \"%2\" of the environment (%3) "
                                 u"is not %4"_s.arg(QLatin1String(key.name), value,
                                                    QLatin1String(envName),
                                                    QLatin1String(key.accepts)));
        }
    }
}

QString Settings::value(const QString& key, const QString& defaultValue) {
    // The environment is read on every call, so a front-end (or a test) that sets
    // TAVORIN_<KEY> is heard at once; files are read once.
    const QByteArray envName = "TAVORIN_" + key.toUpper().toLatin1();
    // A variable that is set but empty still wins: the caller gets an empty text, not the file's
    // value or the default. The files are not loaded in this case, so an error in them does not
    // show here.
    if (qEnvironmentVariableIsSet(envName.constData())) {
        return qEnvironmentVariable(envName.constData());
    }
    load();
    return cache().values.value(key.toLower(), defaultValue);
}

QStringList Settings::systemFiles() {
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    // An empty variable counts as unset here, as the XDG base directory rules ask; userFile does
    // the same.
    if (dirs.isEmpty()) {
        dirs = u"/etc/xdg"_s;
    }
    QStringList files;
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        files << dir + u"/tavorin/tavorin.conf"_s;
    }
    return files;
}

QString Settings::userFile() {
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty()) {
        configHome = QDir::homePath() + u"/.config"_s;
    }
    return configHome + u"/tavorin/tavorin.conf"_s;
}

// The folder given to setModuleDir comes first, then the program's own folder, which Qt knows only
// once an application object exists, and last the current folder.
QString Settings::moduleDir() {
    if (!moduleDirectory().isEmpty()) {
        return moduleDirectory();
    }
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationDirPath();
    }
    return QDir::currentPath();
}

void Settings::setModuleDir(const QString& dir) {
    moduleDirectory() = dir;
    // The module's tavorin.conf is looked for in this folder, so values cached from the former
    // folder must not be used any longer.
    reload();
}

QString Settings::templateDir() {
    const QString configured = value(u"TemplateDir"_s);
    return configured.isEmpty() ? moduleDir() : configured;
}

void Settings::reload() {
    cache().loaded = false;
}

// While Clock is set, each call gives the same moment. The value is parsed again here because one
// from the environment may not have passed Settings::check.
QDateTime Clock::now() {
    const QString fixed = Settings::value(u"Clock"_s);
    if (fixed.isEmpty()) {
        return QDateTime::currentDateTime();
    }
    const QDateTime pinned = QDateTime::fromString(fixed, u"yyyy-MM-ddTHH:mm:ss"_s);
    if (!pinned.isValid()) {
        // A reprint that silently took today's date would look right and be wrong.
        throw ComponentError(ComponentError::Application,
                             u"The Clock setting \"%1\" is not a local time written "
                             u"YYYY-MM-DDTHH:MM:SS"_s.arg(fixed));
    }
    return pinned;
}

} // namespace tavorin

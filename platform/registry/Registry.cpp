/*
 * Carries out the registry calls on one INI file per predefined root, kept in a registry subfolder
 * of the configuration folder. Each call checks the root, opens a fresh Store, and resolves the
 * key path one segment at a time to the stored group. Names are matched on their decoded form
 * without regard to case, and reads, writes and removals then go through QSettings. Names are
 * percent-encoded on the way in and decoded on the way out, so a stored key never holds the
 * separators QSettings splits on. Every write ends with a sync, and the sync's status becomes the
 * call's result.
 */
#include "registry/Registry.h"

#include <QSettings>
#include <QStringList>
#include <vector>

#include "automation/Runtime.h"
#include "seams/Seams.h"

namespace Platform::Registry {

namespace {

// Null marks any handle that is not predefined. Callers test IsPredefinedRoot first, because Store
// builds its file name from this text.
const char* rootName(int32_t root) {
    switch (static_cast<uint32_t>(root)) {
    case 0x80000000u:
        return "HKEY_CLASSES_ROOT";
    case 0x80000001u:
        return "HKEY_CURRENT_USER";
    case 0x80000002u:
        return "HKEY_LOCAL_MACHINE";
    case 0x80000003u:
        return "HKEY_USERS";
    case 0x80000004u:
        return "HKEY_PERFORMANCE_DATA";
    case 0x80000005u:
        return "HKEY_CURRENT_CONFIG";
    case 0x80000006u:
        return "HKEY_DYN_DATA";
    default:
        return nullptr;
    }
}

// Names are stored percent-encoded, so that no name can split a QSettings
// key at "/" or "\", and the default value is "@", which no encoded name is.
bool keptAsIs(uint8_t b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == ' ' ||
           b == '-' || b == '_' || b == '.';
}

// Example: "Time/Out" becomes "Time%2FOut", since '/' is 0x2F and gives high nibble 2 and low
// nibble F. A '%' itself becomes "%25" and any byte at or above 0x80 gets two hex digits, so the
// result is pure Latin-1 and decoding is unambiguous.
QString encodeName(std::string_view name) {
    if (name.empty())
        return QStringLiteral("@");
    static const char hex[] = "0123456789ABCDEF";
    QString encoded;
    for (char c : name) {
        auto b = static_cast<uint8_t>(c);
        if (keptAsIs(b)) {
            encoded += QLatin1Char(c);
        } else {
            encoded += QLatin1Char('%');
            encoded += QLatin1Char(hex[b >> 4]);
            encoded += QLatin1Char(hex[b & 15]);
        }
    }
    return encoded;
}

// The "@" test must come first because the default value is stored under that key. A real name "@"
// is encoded as "%40", so the two never collide.
std::string decodeName(const QString& encoded) {
    if (encoded == QStringLiteral("@"))
        return {};
    QByteArray bytes = encoded.toLatin1();
    std::string name;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '%' && i + 2 < bytes.size()) {
            name += static_cast<char>(bytes.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            name += bytes[i];
        }
    }
    return name;
}

// Empty pieces are dropped, so doubled, leading or trailing backslashes add no level, and a path
// of only backslashes names the root of the file.
std::vector<std::string_view> segmentsOf(std::string_view keyPath) {
    std::vector<std::string_view> segments;
    for (std::string_view segment : Automation::split(keyPath, '\\'))
        if (!segment.empty())
            segments.push_back(segment);
    return segments;
}

// Each public call builds its own Store, so nothing is cached between calls and every lookup lists
// the file as it is now.
class Store {
public:
    // Example: for HKEY_CURRENT_USER the file is the configuration folder, then the registry
    // subfolder, then HKEY_CURRENT_USER.ini.
    explicit Store(int32_t root)
        : settings_(QString::fromStdString(Platform::Seams::configFolder()) +
                        QStringLiteral("/Kestrup/registry/") + QLatin1String(rootName(root)) +
                        QStringLiteral(".ini"),
                    QSettings::IniFormat) {}

    QSettings& settings() { return settings_; }

    // The stored group of a key path (names as stored), found without regard
    // to case; with `create`, the missing part is made of the names as given.
    std::optional<QString> group(std::string_view keyPath, bool create) {
        // Each segment is looked up among the child groups of the path built so far. Existing
        // parts keep their stored spelling, and with create the missing parts take the given
        // spelling, encoded.
        QString path;
        for (std::string_view segment : segmentsOf(keyPath)) {
            std::optional<QString> stored = find(path, segment, &QSettings::childGroups);
            if (!stored && !create)
                return std::nullopt;
            // Once a segment is made rather than found, later segments find no children under it,
            // so they are encoded as given too.
            path += (path.isEmpty() ? QString() : QStringLiteral("/")) + stored.value_or(encodeName(segment));
        }
        // An empty key path yields the empty group, which is the top level of the file.
        return path;
    }

    // The stored key of a value of the group, found without regard to case.
    std::optional<QString> value(const QString& group, std::string_view valueName) {
        std::optional<QString> stored = find(group, valueName, &QSettings::childKeys);
        if (!stored)
            return std::nullopt;
        // Values of the root key sit at the top level of the file, so no slash is put in front.
        return group.isEmpty() ? *stored : group + QStringLiteral("/") + *stored;
    }

    // The group is ended again after listing, so the next lookup builds its path from the top
    // level.
    QStringList children(const QString& group, QStringList (QSettings::*list)() const) {
        settings_.beginGroup(group);
        QStringList names = (settings_.*list)();
        settings_.endGroup();
        return names;
    }

    // sync writes the file at once. Its status is the only way a caller learns that writing
    // failed.
    bool commit() {
        settings_.sync();
        return settings_.status() == QSettings::NoError;
    }

private:
    // If two stored names differ only in case, the one listed first wins.
    std::optional<QString> find(const QString& group, std::string_view name,
                                QStringList (QSettings::*list)() const) {
        for (const QString& stored : children(group, list))
            if (Automation::equalsText(decodeName(stored), name))
                return stored;
        return std::nullopt;
    }

    QSettings settings_;
};

} // namespace

bool IsPredefinedRoot(int32_t root) {
    return rootName(root) != nullptr;
}

// An empty path names the root and so exists for every predefined root.
bool KeyExists(int32_t root, std::string_view keyPath) {
    if (!IsPredefinedRoot(root))
        return false;
    Store store(root);
    return store.group(keyPath, false).has_value();
}

std::optional<std::string> QueryValue(int32_t root, std::string_view keyPath, std::string_view valueName) {
    if (!IsPredefinedRoot(root))
        return std::nullopt;
    Store store(root);
    std::optional<QString> group = store.group(keyPath, false);
    if (!group)
        return std::nullopt;
    std::optional<QString> key = store.value(*group, valueName);
    if (!key)
        return std::nullopt;
    // Data is stored as a Latin-1 QString, one character per byte, so zero bytes and bytes above
    // 0x7F come back unchanged through toLatin1.
    QByteArray data = store.settings().value(*key).toString().toLatin1();
    return std::string(data.constData(), static_cast<size_t>(data.size()));
}

// The default value is listed under the empty name, as decodeName gives it.
std::vector<std::string> ValueNames(int32_t root, std::string_view keyPath) {
    std::vector<std::string> names;
    if (!IsPredefinedRoot(root))
        return names;
    Store store(root);
    if (std::optional<QString> group = store.group(keyPath, false))
        for (const QString& stored : store.children(*group, &QSettings::childKeys))
            names.push_back(decodeName(stored));
    return names;
}

bool SetValue(int32_t root, std::string_view keyPath, std::string_view valueName, std::string_view data) {
    if (!IsPredefinedRoot(root))
        return false;
    Store store(root);
    // With create, group always returns a path, so the dereference holds.
    QString group = *store.group(keyPath, true);
    // A value that already exists under another case is overwritten at its stored key, so its
    // first spelling stays. Otherwise the encoded name makes a new key.
    QString key = store.value(group, valueName)
                      .value_or(group.isEmpty() ? encodeName(valueName)
                                                : group + QStringLiteral("/") + encodeName(valueName));
    store.settings().setValue(key, QString::fromLatin1(data.data(), static_cast<qsizetype>(data.size())));
    return store.commit();
}

bool DeleteValue(int32_t root, std::string_view keyPath, std::string_view valueName) {
    if (!IsPredefinedRoot(root))
        return false;
    Store store(root);
    std::optional<QString> group = store.group(keyPath, false);
    std::optional<QString> key = group ? store.value(*group, valueName) : std::nullopt;
    if (!key)
        return false;
    store.settings().remove(*key);
    return store.commit();
}

bool DeleteKey(int32_t root, std::string_view keyPath) {
    // An empty path would mean the whole file, so it is refused before any store is opened.
    if (!IsPredefinedRoot(root) || segmentsOf(keyPath).empty())
        return false;
    Store store(root);
    std::optional<QString> group = store.group(keyPath, false);
    // Subkeys block the deletion; values do not, since removing the group takes them with it.
    if (!group || !store.children(*group, &QSettings::childGroups).isEmpty())
        return false;
    store.settings().remove(*group);
    return store.commit();
}

} // namespace Platform::Registry

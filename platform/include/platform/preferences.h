#pragma once
// The key-value preference store: typed values under exact keys, kept durably in the
// per-user data folder. The application reads every entry once and keeps them in
// memory; each change is written through at once.

#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>
#include <stdexcept>

namespace lunor::platform {

// A preference file that cannot be opened, read or written. The message names the
// failure, never a key or a value (keys may hold stream addresses).
class PreferenceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one typed form a preference value is stored and read back in: QString, bool,
// double, qlonglong (any integer) or QStringList (also a QVariantList of texts).
// Throws PreferenceError for any other type.
QVariant toPreferenceValue(const QVariant &value);

// One opened preference file.
class PreferenceTable {
public:
    virtual ~PreferenceTable() = default;
    virtual QString filePath() const = 0;
    // Every stored entry under its exact key, each in its typed form. Entries that
    // cannot be decoded are left out.
    virtual QMap<QString, QVariant> readAll() = 0;
    // Stores `value` (see toPreferenceValue) under `key`, replacing an earlier value,
    // and returns once it is on disk. Throws PreferenceError.
    virtual void write(const QString &key, const QVariant &value) = 0;
    // Removes `key`; removing an absent key succeeds. Throws PreferenceError.
    virtual void remove(const QString &key) = 0;
};

class Preferences {
public:
    static constexpr const char *kKey = "PreferencesPlugin";
    virtual ~Preferences() = default;
    // Opens the preference file in `folder`, creating the folder (mode 0700) and the
    // file (mode 0600) when missing. Throws PreferenceError.
    virtual std::unique_ptr<PreferenceTable> open(const QString &folder) = 0;
};

// The Linux implementation: one SQLite table per folder.
std::shared_ptr<Preferences> createSqlitePreferences();

} // namespace lunor::platform

// The preference store on Linux: one SQLite table (key, type, value) per folder.
// Keys are stored exactly as given; each value keeps its type. Writes are durable
// (write-ahead log, full sync) and statements are always parameterised.

#include "platform/linux_services.h"
#include "platform/preferences.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

namespace lunor::platform {

QVariant toPreferenceValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::QStringList:
        return value;
    case QMetaType::Double:
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QVariant(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            throw PreferenceError("preference integer out of range");
        return QVariant(value.toLongLong());
    case QMetaType::QVariantList: {
        QStringList texts;
        for (const QVariant &item : value.toList()) {
            if (item.typeId() != QMetaType::QString)
                throw PreferenceError("preference lists hold texts only");
            texts.append(item.toString());
        }
        return QVariant(texts);
    }
    default:
        throw PreferenceError("unsupported preference type");
    }
}

namespace {

const QString kFileName = QStringLiteral("preferences.sqlite");

// The type column.
const QString kText = QStringLiteral("text");
const QString kBool = QStringLiteral("bool");
const QString kReal = QStringLiteral("real");
const QString kInt = QStringLiteral("int");
const QString kList = QStringLiteral("list");

// The stored (type, value) columns of a typed value.
std::pair<QString, QVariant> encode(const QVariant &typed)
{
    switch (typed.typeId()) {
    case QMetaType::QString: {
        // A null text would be bound as SQL NULL.
        const QString text = typed.toString();
        return {kText, text.isNull() ? QString(QLatin1String("")) : text};
    }
    case QMetaType::Bool:
        return {kBool, QVariant(qlonglong(typed.toBool() ? 1 : 0))};
    case QMetaType::Double:
        return {kReal, typed};
    case QMetaType::LongLong:
        return {kInt, typed};
    default: {
        const QJsonArray array = QJsonArray::fromStringList(typed.toStringList());
        return {kList, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact))};
    }
    }
}

// The typed value of a stored row, or a null QVariant when the row is not readable.
QVariant decode(const QString &type, const QVariant &stored)
{
    if (stored.isNull())
        return {};
    if (type == kText && stored.typeId() == QMetaType::QString)
        return stored;
    if (type == kBool && stored.typeId() == QMetaType::LongLong)
        return QVariant(stored.toLongLong() != 0);
    if (type == kReal && (stored.typeId() == QMetaType::Double || stored.typeId() == QMetaType::LongLong))
        return QVariant(stored.toDouble());
    if (type == kInt && stored.typeId() == QMetaType::LongLong)
        return stored;
    if (type == kList && stored.typeId() == QMetaType::QString) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(stored.toString().toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isArray())
            return {};
        QStringList texts;
        for (const QJsonValue &item : doc.array()) {
            if (!item.isString())
                return {};
            texts.append(item.toString());
        }
        return QVariant(texts);
    }
    return {};
}

[[noreturn]] void fail(const char *what, const QSqlError &error)
{
    // SQLite's own message names the failure, never a bound value.
    throw PreferenceError(QStringLiteral("%1: %2")
                              .arg(QLatin1String(what), error.databaseText().isEmpty() ? error.text() : error.databaseText())
                              .toStdString());
}

// Creates the folder with mode 0700 when it is missing; an existing folder keeps its
// mode (a throw-away override may point at a folder the user made).
void ensureFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return;
    if (info.exists())
        throw PreferenceError("preference folder is not a folder");
    if (!makePrivateFolders(folder))
        throw PreferenceError("cannot create the preference folder");
}

// Creates the file owner-only before SQLite opens it (its journal files inherit the
// mode), and restores that mode on an existing file. A symbolic link is refused.
void ensurePrivateFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0)
        throw PreferenceError("cannot create the preference file");
    const bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    ::close(fd);
    if (!ok)
        throw PreferenceError("cannot restrict the preference file");
}

class SqlitePreferenceTable final : public PreferenceTable {
public:
    explicit SqlitePreferenceTable(const QString &folder)
        : m_path(QDir(folder).filePath(kFileName))
    {
        static QAtomicInteger<quint64> counter;
        m_connection = QStringLiteral("lunor-preferences-%1").arg(counter.fetchAndAddRelaxed(1));

        ensureFolder(folder);
        ensurePrivateFile(m_path);

        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        m_db.setDatabaseName(m_path);
        if (!m_db.open()) {
            const QSqlError error = m_db.lastError();
            close();
            fail("cannot open the preference file", error);
        }
        try {
            run(QStringLiteral("PRAGMA journal_mode=WAL"), {});
            run(QStringLiteral("PRAGMA synchronous=FULL"), {});
            run(QStringLiteral("CREATE TABLE IF NOT EXISTS preferences ("
                               "key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value)"),
                {});
        } catch (...) {
            close();
            throw;
        }
    }

    ~SqlitePreferenceTable() override { close(); }

    QString filePath() const override { return m_path; }

    QMap<QString, QVariant> readAll() override
    {
        QSqlQuery query(m_db);
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral("SELECT key, type, value FROM preferences")))
            fail("preference read failed", query.lastError());
        QMap<QString, QVariant> entries;
        while (query.next()) {
            const QVariant value = decode(query.value(1).toString(), query.value(2));
            if (!value.isNull())
                entries.insert(query.value(0).toString(), value);
        }
        return entries;
    }

    void write(const QString &key, const QVariant &value) override
    {
        const auto [type, stored] = encode(toPreferenceValue(value));
        run(QStringLiteral("INSERT INTO preferences (key, type, value) VALUES (?, ?, ?) "
                           "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value"),
            {key, type, stored});
    }

    void remove(const QString &key) override
    {
        run(QStringLiteral("DELETE FROM preferences WHERE key = ?"), {key});
    }

private:
    void run(const QString &sql, std::initializer_list<QVariant> values)
    {
        QSqlQuery query(m_db);
        if (!query.prepare(sql))
            fail("preference statement failed", query.lastError());
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec())
            fail("preference write failed", query.lastError());
    }

    void close()
    {
        if (m_db.isValid())
            m_db.close();
        m_db = QSqlDatabase();
        if (!m_connection.isEmpty())
            QSqlDatabase::removeDatabase(m_connection);
    }

    QString m_path;
    QString m_connection;
    QSqlDatabase m_db;
};

class SqlitePreferences final : public Preferences {
public:
    std::unique_ptr<PreferenceTable> open(const QString &folder) override
    {
        return std::make_unique<SqlitePreferenceTable>(folder);
    }
};

} // namespace

std::shared_ptr<Preferences> createSqlitePreferences()
{
    return std::make_shared<SqlitePreferences>();
}

} // namespace lunor::platform

/*
 * Reads stored preferences into members at construction and carries changes back: a picker or
 * toggle starts a coroutine that writes the store, then refreshes what is shown and emits
 * changed(). The stream format and the history count have no member copy and are read from the
 * store on demand. Pickers run through pick(), which asks the sheet function and passes a valid
 * answer to the matching choose step. Since a write or an open sheet can outlast the screen, the
 * coroutines hold a QPointer to it and test that before touching members again.
 */
#include "screens/settings/settings_state.h"

#include "platform/registry.h"
#include "platform/services.h"
#include "platform/ui/navigator.h"
#include "screens/account/account_screen.h"
#include "services/catalog_repository.h"
#include "services/local_storage.h"
#include "theme/app_theme.h"
#include "theme/page_transitions.h"
#include "utils/async.h"
#include "utils/stream_quality.h"
#include "widgets/dialogs.h"
#include "widgets/snack_bars.h"

#include <QPointer>

namespace lunor {

namespace {

const QUrl kSheetSource{QStringLiteral("qrc:/Lunor/screens/settings/option_sheet.qml")};
const QUrl kQrScanSource{QStringLiteral("qrc:/Lunor/screens/account/qr_scan_screen.qml")};

ui::Route *makeSheetRoute(const QVariantMap &properties)
{
    // A tap on the barrier may close this popup, so whoever awaits the route must cope with an
    // answer that is no option.
    ui::Route::Spec spec;
    spec.source = kSheetSource;
    spec.properties = properties;
    spec.transition = ui::Route::Transition::Sheet;
    spec.side = ui::Route::Side::Bottom;
    spec.enterMs = 220;
    spec.exitMs = 180;
    spec.popup = true;
    spec.barrierColor = palette::barrier;
    spec.barrierDismissible = true;
    spec.screen = QStringLiteral("OptionSheet");
    return new ui::Route(std::move(spec));
}

} // namespace

const QStringList &SettingsScreenState::qualityOptions()
{
    // The chosen text itself is written to the store, and qualitySubtitle() matches HD, SD and Low
    // by text, so renaming one needs a change there too.
    static const QStringList options{QStringLiteral("Auto"), QStringLiteral("HD"), QStringLiteral("SD"),
                                     QStringLiteral("Low")};
    return options;
}

const QStringList &SettingsScreenState::formatOptions()
{
    // The order is fixed: formatLabelFor() and formatValueFor() pick entries by position, 1 for ts
    // and 2 for m3u8.
    static const QStringList options{QStringLiteral("Auto (Standard)"), QStringLiteral("Standard (MPEG-TS)"),
                                     QStringLiteral("Adaptive (HLS)")};
    return options;
}

const QStringList &SettingsScreenState::languageOptions()
{
    // The text shown is also the value stored, so changing a word here leaves earlier choices
    // without a matching option.
    static const QStringList options{QStringLiteral("English"), QStringLiteral("Albanian"), QStringLiteral("German"),
                                     QStringLiteral("Turkish")};
    return options;
}

SettingsScreenState::SettingsScreenState(QObject *parent)
    : QObject(parent)
    , m_sheet([this](QString title, QStringList options, QString current) -> QCoro::Task<std::optional<QString>> {
        // The lambda object, and with it the captured this, lives in m_sheet and goes when the
        // screen does. The capture is therefore used before the await and not after it.
        QPointer<ui::Navigator> nav(&navigator());
        const QVariantMap properties{{QStringLiteral("title"), title},
                                     {QStringLiteral("options"), options},
                                     {QStringLiteral("current"), current}};
        ui::Route *route = makeSheetRoute(properties);
        const QVariant answer = co_await nav->push(route);
        // Anything but a string counts as closing the sheet without a choice.
        if (answer.typeId() == QMetaType::QString)
            co_return answer.toString();
        co_return std::nullopt;
    })
    , m_confirm([this] { return confirm_dialog::showConfirm(navigator()); })
    , m_reload([] { detach(CatalogRepository::playlist(true), "Playlist reload after a format change"); })
    , m_snack([](const QString &text) { SnackBars::instance().show(text); })
    , m_quality(stream_quality::normalizeQualityLabel(LocalStorage::getStreamQuality()))
    , m_language(LocalStorage::getLanguage())
    , m_subtitles(LocalStorage::getSubtitlesEnabled())
    , m_autoPlay(LocalStorage::getAutoPlayNext())
    , m_hiContrast(LocalStorage::getHighContrastFocus())
    , m_reduceMotion(LocalStorage::getReduceMotion())
    , m_largerTvText(LocalStorage::getLargerTvText())
{
    // The package information answers after the first frame, so "—" shows first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Queued with this as context, so the call is dropped if the screen is destroyed
            // first. Without registered package information both texts stay at the dash.
            const auto info = platform::Registry::instance().get<platform::PackageInfo>();
            if (!info)
                return;
            m_version = info->version();
            m_build = info->buildNumber();
            emit changed();
        },
        Qt::QueuedConnection);
}

SettingsScreenState::~SettingsScreenState() = default;

ui::Navigator &SettingsScreenState::navigator() const
{
    return m_navigator ? *m_navigator : ui::Navigator::instance();
}

QString SettingsScreenState::qualitySubtitle() const
{
    // Labels without a branch here, unknown ones included, read as Auto.
    if (m_quality == QLatin1String("HD"))
        return QStringLiteral("HD — 1080p • ~3 Mbps");
    if (m_quality == QLatin1String("SD"))
        return QStringLiteral("SD — 720p • ~1.5 Mbps");
    if (m_quality == QLatin1String("Low"))
        return QStringLiteral("Low — 480p • ~700 Kbps");
    return QStringLiteral("Auto — adapts to your connection");
}

QString SettingsScreenState::formatLabelFor(const std::optional<QString> &stored)
{
    // An empty optional equals neither text, so no stored value and an unknown one both give the
    // Auto label.
    if (stored == QLatin1String("ts"))
        return formatOptions().at(1);
    if (stored == QLatin1String("m3u8"))
        return formatOptions().at(2);
    return formatOptions().at(0);
}

std::optional<QString> SettingsScreenState::formatValueFor(const QString &option)
{
    // Inverse of formatLabelFor() for the two explicit formats: "Adaptive (HLS)" becomes m3u8, and
    // m3u8 leads back to the same label.
    if (option == formatOptions().at(1))
        return QStringLiteral("ts");
    if (option == formatOptions().at(2))
        return QStringLiteral("m3u8");
    return std::nullopt;
}

QString SettingsScreenState::formatLabel() const
{
    // With no member copy to refresh, chooseFormat() needs just the signal for the new label to
    // appear.
    return formatLabelFor(LocalStorage::getLiveFormat());
}

QString SettingsScreenState::historySubtitle() const
{
    // Counts the stored list at each call, so after clearing the history changed() is enough to
    // show "0 items".
    return QStringLiteral("%1 items").arg(LocalStorage::getRecentlyWatched().size());
}

void SettingsScreenState::setToggle(const QString &name, bool value)
{
    detach(writeToggle(name, value), "Settings toggle");
}

QCoro::Task<> SettingsScreenState::writeToggle(QString name, bool value)
{
    // Ties a toggle's name to its store setter and to the member that mirrors it; a new toggle
    // needs a row in the table as well as its property.
    struct Entry
    {
        const char *name;
        QCoro::Task<> (*write)(bool);
        bool SettingsScreenState::*copy;
    };
    static const Entry entries[] = {
        {"subtitles", &LocalStorage::setSubtitlesEnabled, &SettingsScreenState::m_subtitles},
        {"autoPlay", &LocalStorage::setAutoPlayNext, &SettingsScreenState::m_autoPlay},
        {"hiContrast", &LocalStorage::setHighContrastFocus, &SettingsScreenState::m_hiContrast},
        {"reduceMotion", &LocalStorage::setReduceMotion, &SettingsScreenState::m_reduceMotion},
        {"largerTvText", &LocalStorage::setLargerTvText, &SettingsScreenState::m_largerTvText},
    };
    // A name that is not in the table ends the coroutine with nothing written and no signal.
    for (const Entry &entry : entries) {
        if (name != QLatin1String(entry.name))
            continue;
        QPointer<SettingsScreenState> self(this);
        // Store first, copy second: if the write throws, the member keeps its old value. For
        // "autoPlay" with false this calls setAutoPlayNext(false) and then sets m_autoPlay to
        // false.
        co_await entry.write(value);
        if (!self)
            co_return;
        this->*entry.copy = value;
        emit changed();
        co_return;
    }
}

QCoro::Task<> SettingsScreenState::chooseQuality(QString option)
{
    QPointer<SettingsScreenState> self(this);
    co_await LocalStorage::setStreamQuality(option);
    if (!self)
        co_return;
    // Goes through the same normalisation as the stored value in the constructor, so both ways of
    // filling m_quality give the same form of label.
    m_quality = stream_quality::normalizeQualityLabel(option);
    emit changed();
}

QCoro::Task<> SettingsScreenState::chooseLanguage(QString option)
{
    QPointer<SettingsScreenState> self(this);
    // The option is a by-value parameter held by the coroutine, so it is still there after the
    // write, whatever the caller did meanwhile.
    co_await LocalStorage::setLanguage(option);
    if (!self)
        co_return;
    m_language = option;
    emit changed();
}

QCoro::Task<> SettingsScreenState::chooseFormat(QString option)
{
    // The reload belongs to the channel list, not to this screen: it runs even when the
    // screen has closed while the value was being written.
    const ReloadFn reload = m_reload;
    QPointer<SettingsScreenState> self(this);
    // The local copy of the function stays callable after the screen's own m_reload is gone.
    try {
        co_await LocalStorage::setLiveFormat(formatValueFor(option));
    } catch (...) {
        // A failed write still triggers the reload; the error then goes on to whoever holds this
        // task.
        reload();
        throw;
    }
    // The new label is announced first, so it does not depend on how the reload goes.
    if (self)
        emit self->changed();
    reload();
}

QCoro::Task<> SettingsScreenState::pick(QString which)
{
    QString title;
    QStringList options;
    QString current;
    // Any word other than quality or format is taken as language, both here and in the dispatch
    // after the sheet; the two chains must agree.
    if (which == QLatin1String("quality")) {
        title = QStringLiteral("Stream Quality");
        options = qualityOptions();
        current = m_quality;
    } else if (which == QLatin1String("format")) {
        title = QStringLiteral("Stream format");
        options = formatOptions();
        current = formatLabel();
    } else {
        title = QStringLiteral("Language");
        options = languageOptions();
        current = m_language;
    }
    QPointer<SettingsScreenState> self(this);
    const std::optional<QString> choice = co_await m_sheet(title, options, current);
    // A closed screen, a dismissed sheet or a text outside the offered list ends the flow with
    // nothing written. Choosing the current option again is not filtered out and is written like
    // another choice.
    if (!self || !choice || !options.contains(*choice))
        co_return;
    if (which == QLatin1String("quality"))
        co_await chooseQuality(*choice);
    else if (which == QLatin1String("format"))
        co_await chooseFormat(*choice);
    else
        co_await chooseLanguage(*choice);
}

void SettingsScreenState::showQualityPicker()
{
    // Returns while the sheet is still open; pick() carries on in the detached task.
    detach(pick(QStringLiteral("quality")), "Quality picker");
}

void SettingsScreenState::showFormatPicker()
{
    detach(pick(QStringLiteral("format")), "Format picker");
}

void SettingsScreenState::showLanguagePicker()
{
    detach(pick(QStringLiteral("language")), "Language picker");
}

QCoro::Task<> SettingsScreenState::clearHistoryFlow()
{
    QPointer<SettingsScreenState> self(this);
    const bool clear = co_await m_confirm();
    if (!clear)
        co_return;
    // Once confirmed, clearing goes ahead even if the screen closed while the dialog was open,
    // since the store call needs no member. The signal and the snack bar do need the screen, hence
    // the check after it.
    co_await LocalStorage::clearRecentlyWatched();
    if (!self)
        co_return;
    emit changed();
    m_snack(QStringLiteral("Watch history cleared"));
}

void SettingsScreenState::clearHistory()
{
    detach(clearHistoryFlow(), "Clear watch history");
}

void SettingsScreenState::openAccount()
{
    detach(account_screen::openAccount(navigator()), "My account");
}

ui::Route *SettingsScreenState::makeQrScanRoute()
{
    return makeCinemaPageRoute(kQrScanSource, {}, QStringLiteral("QrScanScreen"));
}

void SettingsScreenState::openQrScan()
{
    // Nothing here reads the page's answer; the preferences shown do not depend on it.
    detach(navigator().push(makeQrScanRoute()), "Sign in a TV");
}

} // namespace lunor

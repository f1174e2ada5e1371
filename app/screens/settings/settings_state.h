#pragma once
// SettingsScreenState: the viewer's preferences with the roads to the account screen
// and to signing in a television.
//
// Every choice is written to the local store first; the copy shown changes only when
// the write has completed and the screen is still shown. A stream-format choice always
// reloads the channel list (also for the same value, also after the screen closed), so
// that the stream addresses follow the new format.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace lunor::ui {
class Navigator;
class Route;
}

namespace lunor {

class SettingsScreenState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString quality READ quality NOTIFY changed)
    Q_PROPERTY(QString qualitySubtitle READ qualitySubtitle NOTIFY changed)
    Q_PROPERTY(QString formatLabel READ formatLabel NOTIFY changed)
    Q_PROPERTY(QString language READ language NOTIFY changed)
    Q_PROPERTY(bool subtitles READ subtitles NOTIFY changed)
    Q_PROPERTY(bool autoPlay READ autoPlay NOTIFY changed)
    Q_PROPERTY(bool hiContrast READ hiContrast NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY changed)
    Q_PROPERTY(bool largerTvText READ largerTvText NOTIFY changed)
    Q_PROPERTY(QString historySubtitle READ historySubtitle NOTIFY changed)
    Q_PROPERTY(QString version READ versionText NOTIFY changed)
    Q_PROPERTY(QString buildNumber READ buildText NOTIFY changed)

public:
    // Option texts of the pickers.
    static const QStringList &qualityOptions();
    static const QStringList &formatOptions();
    static const QStringList &languageOptions();

    using SheetFn = std::function<QCoro::Task<std::optional<QString>>(QString title, QStringList options,
                                                                      QString current)>;
    using ConfirmFn = std::function<QCoro::Task<bool>()>;
    using ReloadFn = std::function<void()>;
    using SnackFn = std::function<void(const QString &)>;

    explicit SettingsScreenState(QObject *parent = nullptr);
    ~SettingsScreenState() override;

    // Seams for tests; the application's navigator, repository and snack bars otherwise.
    void setNavigator(ui::Navigator *navigator) { m_navigator = navigator; }
    void setSheet(SheetFn fn) { m_sheet = std::move(fn); }
    void setConfirm(ConfirmFn fn) { m_confirm = std::move(fn); }
    void setReloadPlaylist(ReloadFn fn) { m_reload = std::move(fn); }
    void setSnack(SnackFn fn) { m_snack = std::move(fn); }

    QString quality() const { return m_quality; }
    QString qualitySubtitle() const;
    QString formatLabel() const;
    QString language() const { return m_language; }
    bool subtitles() const { return m_subtitles; }
    bool autoPlay() const { return m_autoPlay; }
    bool hiContrast() const { return m_hiContrast; }
    bool reduceMotion() const { return m_reduceMotion; }
    bool largerTvText() const { return m_largerTvText; }
    QString historySubtitle() const;
    QString versionText() const { return m_version.isEmpty() ? QStringLiteral("—") : m_version; }
    QString buildText() const { return m_build.isEmpty() ? QStringLiteral("—") : m_build; }

    static QString formatLabelFor(const std::optional<QString> &stored);
    // The stored value of a format option ("Auto (Standard)" and unknown texts: none).
    static std::optional<QString> formatValueFor(const QString &option);

    // A toggle row or its switch: "subtitles", "autoPlay", "hiContrast", "reduceMotion",
    // "largerTvText".
    Q_INVOKABLE void setToggle(const QString &name, bool value);
    Q_INVOKABLE void showQualityPicker();
    Q_INVOKABLE void showFormatPicker();
    Q_INVOKABLE void showLanguagePicker();
    Q_INVOKABLE void clearHistory();
    Q_INVOKABLE void openAccount();
    Q_INVOKABLE void openQrScan();

    // The awaitable steps (tests).
    QCoro::Task<> writeToggle(QString name, bool value);
    QCoro::Task<> chooseQuality(QString option);
    QCoro::Task<> chooseFormat(QString option);
    QCoro::Task<> chooseLanguage(QString option);
    QCoro::Task<> pick(QString which);
    QCoro::Task<> clearHistoryFlow();

    static ui::Route *makeQrScanRoute();

Q_SIGNALS:
    void changed();

private:
    ui::Navigator &navigator() const;

    ui::Navigator *m_navigator = nullptr;
    SheetFn m_sheet;
    ConfirmFn m_confirm;
    ReloadFn m_reload;
    SnackFn m_snack;

    QString m_quality;
    QString m_language;
    bool m_subtitles = false;
    bool m_autoPlay = true;
    bool m_hiContrast = false;
    bool m_reduceMotion = false;
    bool m_largerTvText = false;
    QString m_version;
    QString m_build;
};

} // namespace lunor

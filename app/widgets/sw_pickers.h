#pragma once
// The live category picker: a modal list of "All channels", "Favourites" and the
// panel's live categories (only when it has at least two). Its choice is the shared
// Controller.selectedLiveCategoryId (none = all, "" = favourites, else a category id),
// which the live channels screen's chips read and write too.
//
// The categories are awaited first (a failure gives none); when the calling screen is
// gone by then, nothing opens. Everything runs on the UI event loop.

#include "services/sablewave_records.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <optional>

namespace lunor::ui {
class Navigator;
}

namespace lunor::sw_pickers {

struct CategoryEntry
{
    std::optional<QString> id; // the value the entry writes
    QString label;
    friend bool operator==(const CategoryEntry &, const CategoryEntry &) = default;
};

// (none, "All channels"), ("", "Favourites"), then one entry per category in the
// panel's order when there are at least two.
QList<CategoryEntry> liveCategoryEntries(const QList<SwCategory> &categories);

// The entries as the dialog shows them: {"label", "current"} maps, `current` on the
// entry whose id equals `current` (none and "" differ).
QVariantList dialogEntries(const QList<CategoryEntry> &entries, const std::optional<QString> &current);

// Opens "Channel categories"; activating an entry writes its id into
// Controller.selectedLiveCategoryId and closes. True when the value then differs from
// the one the picker opened with; false when closed without a choice, for the same
// choice, and when `context` was gone before the dialog could open.
QCoro::Task<bool> showLiveCategoryPicker(QObject *context);

// What the picker uses of the outside world; tests replace parts of it.
struct Services
{
    std::function<QCoro::Task<QList<SwCategory>>()> liveCategories;
    std::function<ui::Navigator *()> navigator;
};
Services &services();
void resetServices();

inline const QUrl kLiveCategorySource{QStringLiteral("qrc:/Lunor/widgets/live_category_picker.qml")};

} // namespace lunor::sw_pickers

#pragma once
// The phone-book page "电话资料": the contacts search, the contacts grid with its navigator,
// a contact's calls, and the record window on a double click.

#include <QDate>
#include <QWidget>
#include <memory>

#include "records/phonebook.h"

class QMenu;

namespace Ui {
class PhoneBookPage;
}

namespace vodrel {

class Database;
class Dialogs;
class TForm7;

class PhoneBookPage : public QWidget {
    Q_OBJECT
public:
    explicit PhoneBookPage(Database& db, Dialogs& dialogs, QWidget* parent = nullptr);
    ~PhoneBookPage() override;

    // The window a double click on a contact opens (created after the main window).
    void SetRecordWindow(TForm7* window) { recordWindow_ = window; }
    // The creation-day criterion's two dates, set by the create handler.
    void SetSearchDates(const QDate& day);
    // The search inputs as the page starts with them, the dates on `today`: what one user
    // typed is not left for the next (the log-out).
    void ClearSearch(const QDate& today);
    // The criteria as the controls hold them now.
    PhoneBookCriteria Criteria() const;
    // Whether the contacts and a contact's calls reach the page's grids: off, the grids and
    // the navigator have no row, for screen readers too.
    void SetDataShown(bool shown);

    // Handlers.
    void bsSkinSpeedButton14Click();
    void MenuItem1Click();
    void bsSkinDBGrid2DblClick();
    void SearchPhoneBook();

    QMenu* bsSkinPopupMenu3 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::PhoneBookPage> ui_;
    Database& db_;
    Dialogs& dialogs_;
    TForm7* recordWindow_ = nullptr;
};

}  // namespace vodrel

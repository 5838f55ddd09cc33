#pragma once
// A notification-area icon whose availability the test sets; Click() acts as a click on it.

#include <QIcon>
#include <QString>

#include "platform/gui/trayicon.h"

namespace vodrel {

class FakeTrayIcon : public TrayIcon {
    Q_OBJECT
public:
    explicit FakeTrayIcon(bool available, QObject* parent = nullptr)
        : TrayIcon(parent), available_(available) {}
    bool IsAvailable() const override { return available_; }
    void Show() override {
        visible_ = true;
        ++shows;
    }
    void Hide() override { visible_ = false; }
    bool Visible() const override { return visible_; }
    void SetIcon(const QIcon& icon) override { this->icon = icon; }
    void SetHint(const QString& hint) override { this->hint = hint; }
    void Click() { emit Clicked(); }

    QIcon icon;
    QString hint;
    int shows = 0;

private:
    bool available_;
    bool visible_ = false;
};

}  // namespace vodrel

#pragma once
// The notification-area icon, behind a small interface: the real one over QSystemTrayIcon,
// a test double that records what was asked of it.

#include <QIcon>
#include <QObject>
#include <QString>
#include <memory>

class QSystemTrayIcon;

namespace vodrel {

class TrayIcon : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Whether the desktop has a notification area to show an icon in.
    virtual bool IsAvailable() const = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool Visible() const = 0;
    virtual void SetIcon(const QIcon& icon) = 0;
    virtual void SetHint(const QString& hint) = 0;

signals:
    // A click or a double click on the icon.
    void Clicked();
};

class QtTrayIcon : public TrayIcon {
    Q_OBJECT
public:
    explicit QtTrayIcon(QObject* parent = nullptr);
    ~QtTrayIcon() override;
    bool IsAvailable() const override;
    void Show() override;
    void Hide() override;
    bool Visible() const override;
    void SetIcon(const QIcon& icon) override;
    void SetHint(const QString& hint) override;

private:
    QSystemTrayIcon* icon_ = nullptr;
};

// Test double: availability is set by the test; Click() acts as a click on the icon.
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

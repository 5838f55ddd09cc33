#pragma once
// The notification-area icon, behind a small interface: the real one over QSystemTrayIcon.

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

}  // namespace vodrel

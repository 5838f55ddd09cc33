/*
 * Builds the help page. HelpLines makes the instruction text once, at its first call, and the
 * constructor joins it into the memo. The constructor also sets the telephone picture, enlarges
 * and bolds the title label, and hands the link label the opener for its link. SetAbout fills the
 * title and web address later, from the settings the caller has read.
 */
#include "app/helppage.h"

#include "platform/gui/linklabel.h"
#include "platform/gui/phoneicon.h"
#include "ui_helppage.h"

namespace vodrel {

namespace {

// Puts `blanks` spaces before the text: Indented(3, "x") gives "   x".
QString Indented(int blanks, const QString& text) {
    return QString(blanks, QLatin1Char(' ')) + text;
}

}  // namespace

const QStringList& HelpLines() {
    static const QStringList lines{
        QStringLiteral("电话录音软件使用说明"),
        QString(39, QLatin1Char('-')),
        QStringLiteral("1。登录"),
        Indented(5,
                 QStringLiteral("默认用户") + QStringLiteral("chief") + QStringLiteral(",无密码")),
        QStringLiteral("2。各功能选项"),
        Indented(3, QStringLiteral("系统事件：显示电话信息、来电数据、本日电话统计")),
        Indented(3, QStringLiteral("录音查询：查询选定日期内的电话录音，通过声卡播放")),
        Indented(13, QStringLiteral("可设定不同的查询条件，对查询的记录可做保护标记，以防止被")),
        Indented(13, QStringLiteral("自动删除，也可对语音做备注或使用鼠标右键，弹出菜单，将电")),
        Indented(13, QStringLiteral("话加入号码表中")),
        QString(),
        Indented(3, QStringLiteral("电话资料：可建立用户的电话薄信息，在来电时自动弹出来电信息")),
        Indented(13, QStringLiteral("使用鼠标右键可查询该电话的通信日志")),
        Indented(13, QStringLiteral("双击记录将弹出电话信息编辑窗口，可使用上下左右按钮")),
        Indented(13, QStringLiteral("来移动记录，使用+、-按钮来增加、删除记录")),
        QString(),
        Indented(3, QStringLiteral(
                        "参数设置：分配用户及权限，另外可对来电弹屏、电话断线检测、线路录音")),
        Indented(13, QStringLiteral("允许、程序信息等参数进行修改，保存，重新启动后生效")),
        Indented(3, QStringLiteral("其他功能：注销系统  - 防止它人未授权使用")),
        Indented(13, QStringLiteral("界面效果  - 变换程序皮肤")),
        Indented(13, QStringLiteral("计算器    - 实用小工具")),
        QStringLiteral("3。技巧"),
        Indented(3, QStringLiteral("导航条：    实现数据的查找、修改、保存")),
        Indented(3,
                 QStringLiteral("程序最小化：缩小为一个托盘程序在屏幕右下角，单击电话图标可恢复")),
        QString(),
        QStringLiteral(" "),
        QString(),
        QString(),
        QStringLiteral(" "),
    };
    // A reference to the static list, valid for the rest of the program.
    return lines;
}

HelpPage::HelpPage(UrlOpener& urls, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::HelpPage>()) {
    ui_->setupUi(this);
    // N lines give N-1 line breaks, so the empty and single-blank entries at the end leave blank
    // lines below the text.
    ui_->bsSkinMemo22->setPlainText(HelpLines().join(QLatin1Char('\n')));
    ui_->Image2->setPixmap(TelephonePicture(96));
    QFont title = ui_->bsSkinButtonLabel32->font();
    // Half as large again as the label's own font: a 10-point title becomes 15 points.
    title.setPointSizeF(title.pointSizeF() * 1.5);
    title.setBold(true);
    ui_->bsSkinButtonLabel32->setFont(title);
    ui_->bsSkinLinkLabel1->SetOpener(&urls);
}

HelpPage::~HelpPage() = default;

// Both are overwritten at each call; nothing else on the page depends on them.
void HelpPage::SetAbout(const QString& title, const QString& website) {
    ui_->bsSkinButtonLabel33->setText(title);
    ui_->bsSkinLinkLabel1->SetAddress(website);
}

}  // namespace vodrel

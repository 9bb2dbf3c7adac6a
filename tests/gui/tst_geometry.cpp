// Where the shell windows and the port dialog put their controls, which faces
// their fonts end up in, and that every caption fits its control. Runs
// offscreen, on a real X display, and on one scaled to 2x: positions are
// checked in device pixels against the layout at 96 dpi times the scale, so a
// window that scaled twice (or not at all) fails as surely as a misplaced one.

#include "DlgAbout.h"
#include "DlgPortSet.h"
#include "ElidedLabel.h"
#include "Fonts.h"
#include "InitMessage.h"
#include "PubType.h"
#include "frmExchange.h"
#include "frmInit.h"
#include "frmLoad.h"
#include "frmMain.h"
#include "frmSetup.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <memory>

namespace {

// The layouts are drawn at 96 dpi: 15 twips a pixel.
int designPixels(int twips)
{
    return static_cast<int>(std::lround(twips / 15.0));
}

// A window's geometry as the screen shows it, in device pixels.
QRect devicePixels(const QRect& logical, qreal ratio)
{
    return {qRound(logical.x() * ratio), qRound(logical.y() * ratio), qRound(logical.width() * ratio),
            qRound(logical.height() * ratio)};
}

QRect designRect(int x, int y, int width, int height, qreal ratio)
{
    return devicePixels(QRect(designPixels(x), designPixels(y), designPixels(width), designPixels(height)), ratio);
}

QString visibleText(QString text)
{
    // "&&" shows one ampersand, a single one marks the accelerator and is not drawn.
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

template<typename T>
T* child(QWidget* window, const QString& name)
{
    T* found = window->findChild<T*>(name);
    if (!found)
        qFatal("%s has no %s", qPrintable(window->objectName()), qPrintable(name));
    return found;
}

} // namespace

class GeometryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shellLayout_data();
    void shellLayout();
    void mainWindowLampAndToolbar();
    void dialogRowsAndColumns();
    void songFaces_data();
    void songFaces();
    void captionsFit_data();
    void captionsFit();

private:
    // Every window of the tool, built as it opens (the init and exchange windows with n = m = 50).
    QWidget* window(const QString& name);

    std::unique_ptr<frmMain> m_main;
    std::unique_ptr<frmLoad> m_load;
    std::unique_ptr<frmSetup> m_splash;
    std::unique_ptr<DlgAbout> m_about;
    std::unique_ptr<DlgPortSet> m_portSet;
    std::unique_ptr<frmInit> m_init;
    std::unique_ptr<frmExchange> m_exchange;
    qreal m_ratio = 1;
};

void GeometryTest::initTestCase()
{
    InstallFontSubstitutions();
    qInfo("platform %s, device pixel ratio %g, logical dpi %g", qPrintable(QGuiApplication::platformName()),
          qApp->devicePixelRatio(), QGuiApplication::primaryScreen()->logicalDotsPerInchX());
}

void GeometryTest::init()
{
    PubType::Reset();
    QVERIFY(ConfirmInitMessage(DefaultInitTexts()).ok());  // n = m = 50
    m_main = std::make_unique<frmMain>();
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    m_ratio = m_main->devicePixelRatio();
}

void GeometryTest::cleanup()
{
    m_exchange.reset();
    m_init.reset();
    m_portSet.reset();
    m_about.reset();
    m_load.reset();
    m_splash.reset();
    m_main.reset();
}

QWidget* GeometryTest::window(const QString& name)
{
    QWidget* window = nullptr;
    if (name == QLatin1String("frmMain")) {
        window = m_main.get();
    } else if (name == QLatin1String("frmSetup")) {
        m_splash = std::make_unique<frmSetup>([] {});
        window = m_splash.get();
    } else if (name == QLatin1String("frmLoad")) {
        m_load = std::make_unique<frmLoad>(nullptr, [] {});
        window = m_load.get();
    } else if (name == QLatin1String("DlgAbout")) {
        m_about = std::make_unique<DlgAbout>(m_main.get());
        window = m_about.get();
    } else if (name == QLatin1String("DlgPortSet")) {
        m_portSet = std::make_unique<DlgPortSet>(m_main->MSComm1(), m_main.get());
        window = m_portSet.get();
    } else if (name == QLatin1String("frmInit")) {
        m_init = std::make_unique<frmInit>(m_main->MSComm1(), m_main->SbrStatus(), m_main.get());
        window = m_init.get();
    } else if (name == QLatin1String("frmExchange")) {
        m_exchange = std::make_unique<frmExchange>(m_main->MSComm1(), m_main->SbrStatus(), m_main.get());
        window = m_exchange.get();
    }
    if (!window)
        qFatal("no window %s", qPrintable(name));
    // The splash is measured unshown: shown, its timer would start the whole start-up sequence.
    if (window == m_splash.get())
        return window;
    // The others shown, so that sizes are the ones a person sees.
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        qWarning("%s was not exposed", qPrintable(name));
    return window;
}

void GeometryTest::shellLayout_data()
{
    QTest::addColumn<QString>("windowName");
    QTest::addColumn<QString>("controlName");  // empty: the window's client area
    QTest::addColumn<QRect>("twips");

    QTest::newRow("splash client") << "frmSetup" << QString() << QRect(0, 0, 7230, 4830);
    QTest::newRow("splash picture fills it") << "frmSetup" << "Imagesetup" << QRect(0, 0, 7230, 4830);
    QTest::newRow("loading client") << "frmLoad" << QString() << QRect(0, 0, 4515, 1335);
    QTest::newRow("loading bar") << "frmLoad" << "ProgressBar1" << QRect(120, 240, 4215, 330);
    QTest::newRow("loading percent") << "frmLoad" << "Label1" << QRect(1920, 0, 615, 240);
    QTest::newRow("loading enter button") << "frmLoad" << "Okbutton" << QRect(3225, 825, 975, 300);
    QTest::newRow("about client") << "DlgAbout" << QString() << QRect(0, 0, 5220, 1695);
    QTest::newRow("port settings client") << "DlgPortSet" << QString() << QRect(0, 0, 4740, 2685);
    QTest::newRow("init client") << "frmInit" << QString() << QRect(0, 0, 10980, 10275);
    QTest::newRow("init confirm button") << "frmInit" << "Okbutton" << QRect(2160, 9885, 1215, 345);
    QTest::newRow("exchange client") << "frmExchange" << QString() << QRect(0, 0, 11790, 10155);
    QTest::newRow("exchange send heading") << "frmExchange" << "Label1" << QRect(240, 240, 3615, 375);
    QTest::newRow("exchange exit button") << "frmExchange" << "ExitButton" << QRect(7650, 9645, 1100, 345);
}

void GeometryTest::shellLayout()
{
    QFETCH(QString, windowName);
    QFETCH(QString, controlName);
    QFETCH(QRect, twips);

    QWidget* top = window(windowName);
    const QRect expected = designRect(twips.x(), twips.y(), twips.width(), twips.height(), m_ratio);
    if (controlName.isEmpty()) {
        QCOMPARE(devicePixels(top->rect(), m_ratio), expected);
        return;
    }
    QWidget* control = child<QWidget>(top, controlName);
    const QRect placed(control->mapTo(top, QPoint(0, 0)), control->size());
    QCOMPARE(devicePixels(placed, m_ratio), expected);
}

void GeometryTest::mainWindowLampAndToolbar()
{
    frmMain& main = *m_main;
    // The client area is what lies below the menu bar: toolbar, workspace and status bar.
    const int menuHeight = main.menuBar()->height();
    QCOMPARE(devicePixels(QRect(0, 0, main.width(), main.height() - menuHeight), m_ratio),
             designRect(0, 0, 11880, 8310, m_ratio));

    // Both lamps: 16 x 16 at the client area's left edge, 1080 twips from its top.
    for (const char* name : {"imgConnected", "imgNotConnected"}) {
        auto* lamp = child<QLabel>(&main, QLatin1String(name));
        QCOMPARE(lamp->size(), QSize(16, 16));
        QCOMPARE(lamp->x(), 0);
        QCOMPARE(qRound((lamp->y() - menuHeight) * m_ratio), qRound(designPixels(1080) * m_ratio));
        QCOMPARE(lamp->pixmap().size(), QSize(16, 16));
    }
    QVERIFY(!main.lampShowsConnected());
    QVERIFY(child<QLabel>(&main, QStringLiteral("imgNotConnected"))->isVisible());

    // Six buttons, each with its 16 x 16 picture above its caption.
    auto* toolbar = child<QToolBar>(&main, QStringLiteral("Toolbar"));
    QCOMPARE(toolbar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QCOMPARE(toolbar->iconSize(), QSize(16, 16));
    const QStringList captions{"初始化", "数据交换", "端口设置", "开启端口", "帮助", "退出"};
    for (int index = 1; index <= 6; ++index) {
        QAction* action = main.toolbarButton(frmMain::ToolbarButton(index));
        QCOMPARE(action->text(), captions[index - 1]);
        QVERIFY(!action->icon().isNull());
        auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action));
        QVERIFY(button);
        QVERIFY(button->y() >= 0);
        QVERIFY2(button->fontMetrics().horizontalAdvance(action->text()) <= button->width(),
                 qPrintable(action->text()));
    }
    // The toolbar sits right under the menu bar, the status bar at the bottom.
    QCOMPARE(toolbar->y(), menuHeight);
    QCOMPARE(main.statusBar()->geometry().bottom(), main.rect().bottom());
}

void GeometryTest::dialogRowsAndColumns()
{
    QWidget* dialog = window(QStringLiteral("DlgPortSet"));
    auto centreY = [dialog](const char* name) { return child<QWidget>(dialog, QLatin1String(name))->geometry().center().y(); };
    auto left = [dialog](const char* name) { return child<QWidget>(dialog, QLatin1String(name))->x(); };

    // Left column: port, baud, parity, each label on its field's row, fields stacked in one column.
    QCOMPARE(centreY("LblPort"), centreY("cmbComport"));
    QCOMPARE(centreY("LblBoundary"), centreY("CmbBoundary"));
    QCOMPARE(centreY("Label5"), centreY("txtParity"));
    QVERIFY(centreY("cmbComport") < centreY("CmbBoundary"));
    QVERIFY(centreY("CmbBoundary") < centreY("txtParity"));
    QCOMPARE(left("cmbComport"), left("CmbBoundary"));
    QCOMPARE(left("CmbBoundary"), left("txtParity"));
    // Right column: word length on the baud row, stop bits on the parity row.
    QCOMPARE(centreY("Label3"), centreY("CmbBoundary"));
    QCOMPARE(centreY("txtDatalen"), centreY("CmbBoundary"));
    QCOMPARE(centreY("Label4"), centreY("txtParity"));
    QCOMPARE(centreY("txtStopbit"), centreY("txtParity"));
    QVERIFY(left("Label3") > left("CmbBoundary") + child<QWidget>(dialog, QStringLiteral("CmbBoundary"))->width());
    QCOMPARE(left("txtDatalen"), left("txtStopbit"));
    // The line below the fields, the buttons below the line, side by side.
    const int line = child<QWidget>(dialog, QStringLiteral("Frame1"))->y();
    QVERIFY(line > child<QWidget>(dialog, QStringLiteral("txtParity"))->geometry().bottom());
    QVERIFY(child<QWidget>(dialog, QStringLiteral("OKButton"))->y() > line);
    QCOMPARE(centreY("OKButton"), centreY("CancelButton"));
    QVERIFY(left("OKButton") < left("CancelButton"));

    // About box: the title across the top, the name and version on one row, the web address in red.
    QWidget* about = window(QStringLiteral("DlgAbout"));
    auto* title = child<QLabel>(about, QStringLiteral("Label2"));
    auto* name = child<QLabel>(about, QStringLiteral("Label1"));
    auto* version = child<QLabel>(about, QStringLiteral("Label3"));
    auto* rights = child<QLabel>(about, QStringLiteral("Label4"));
    auto* web = child<QLabel>(about, QStringLiteral("Label5"));
    auto* ok = child<QWidget>(about, QStringLiteral("OKButton"));
    QVERIFY(title->geometry().bottom() < name->y());
    QCOMPARE(name->y(), version->y());
    QVERIFY(version->x() > name->geometry().right());
    QVERIFY(rights->y() > name->geometry().bottom());
    QVERIFY(web->y() > rights->geometry().bottom());
    QVERIFY(ok->x() > about->width() / 2);
    QVERIFY(ok->y() > about->height() / 2);
    QVERIFY(about->rect().contains(ok->geometry()));
    const QImage picture = web->grab().toImage();
    bool red = false;
    for (int y = 0; y < picture.height() && !red; ++y) {
        for (int x = 0; x < picture.width() && !red; ++x) {
            const QColor c = picture.pixelColor(x, y);
            red = c.red() > 180 && c.green() < 80 && c.blue() < 80;
        }
    }
    QVERIFY2(red, "the web address is not drawn in red");
}

void GeometryTest::songFaces_data()
{
    QTest::addColumn<QString>("windowName");
    QTest::addColumn<QString>("controlName");
    QTest::addColumn<QString>("family");

    const QString song = QStringLiteral("AR PL UMing CN");
    QTest::newRow("status bar") << "frmMain" << "SbrStatus" << song;
    QTest::newRow("init description") << "frmInit" << "Label1_0" << song;
    QTest::newRow("init byte field") << "frmInit" << "Text1_0" << song;
    QTest::newRow("exchange heading") << "frmExchange" << "Label1" << song;
    QTest::newRow("exchange address") << "frmExchange" << "lbladdr_1" << song;
    QTest::newRow("exchange button") << "frmExchange" << "Okbutton" << song;
    QTest::newRow("about name") << "DlgAbout" << "Label1" << song;
    QTest::newRow("about version") << "DlgAbout" << "Label3" << song;
    QTest::newRow("about title") << "DlgAbout" << "Label2" << "DejaVu Sans";
}

void GeometryTest::songFaces()
{
    QFETCH(QString, windowName);
    QFETCH(QString, controlName);
    QFETCH(QString, family);

    QWidget* control = child<QWidget>(window(windowName), controlName);
    QCOMPARE(QFontInfo(control->font()).family(), family);
}

void GeometryTest::captionsFit_data()
{
    QTest::addColumn<QString>("windowName");
    for (const char* name : {"frmLoad", "DlgAbout", "DlgPortSet", "frmInit", "frmExchange"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void GeometryTest::captionsFit()
{
    QFETCH(QString, windowName);
    QWidget* top = window(windowName);

    QStringList cutOff;
    auto check = [&cutOff](QWidget* widget, const QString& text, int room) {
        const int needed = widget->fontMetrics().horizontalAdvance(visibleText(text));
        if (!text.isEmpty() && widget->isVisibleTo(widget->window()) && needed > room)
            cutOff << QStringLiteral("%1 \"%2\" needs %3 has %4").arg(widget->objectName(), text).arg(needed).arg(room);
    };
    for (QLabel* label : top->findChildren<QLabel*>()) {
        // A label of these windows that could elide its text must not need to.
        const auto* elided = qobject_cast<ElidedLabel*>(label);
        check(label, elided ? elided->fullText() : label->text(), label->contentsRect().width());
    }
    for (QAbstractButton* button : top->findChildren<QAbstractButton*>())
        check(button, button->text(), button->width());
    for (QLineEdit* field : top->findChildren<QLineEdit*>())
        check(field, field->text(), field->width());
    for (QComboBox* list : top->findChildren<QComboBox*>()) {
        for (int i = 0; i < list->count(); ++i)
            check(list, list->itemText(i), list->width());
    }
    QVERIFY2(cutOff.isEmpty(), qPrintable(cutOff.join(QStringLiteral("; "))));
}

QTEST_MAIN(GeometryTest)
#include "tst_geometry.moc"

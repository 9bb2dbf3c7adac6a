// Fields painted by their frame must look exactly like line edits painting
// themselves, follow every change on screen, and hand painting back to
// QLineEdit while the user works in them. Each case builds the same grid twice
// in one window, once of GridFields in a GridFrame and once of plain QLineEdits
// in a QFrame, and compares what the screen shows of the two. The pictures are
// kept for the whole application, so every case after the first also shows
// pictures drawn for the frames of the cases before it.

#include "GridField.h"
#include "GridFrame.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QWindow>

#include <memory>
#include <vector>

namespace {

constexpr int Fields = 12;
constexpr int Columns = 3;
constexpr QSize PanelSize(200, 140);
// The fields over the button: the frame cannot paint them beneath it.
const QList<int> CoveringButton { 9, 10 };

// One panel: labels and fields in rows, each label reaching 8 pixels under its
// field, which lies above it as in the exchange window, and a button the last
// row of fields partly covers.
struct Panel
{
    QFrame* frame = nullptr;
    QPushButton* button = nullptr;
    std::vector<QLabel*> labels;
    std::vector<QLineEdit*> fields;

    template <typename Frame, typename Field> static Panel build(QWidget* window, QPoint origin)
    {
        Panel panel;
        panel.frame = new Frame(window);
        panel.frame->setGeometry(QRect(origin, PanelSize));
        panel.frame->setAutoFillBackground(true);
        QPalette palette = panel.frame->palette();
        palette.setColor(QPalette::Window, QApplication::palette("QMenu").color(QPalette::Window));
        panel.frame->setPalette(palette);
        panel.button = new QPushButton(QStringLiteral("停止"), panel.frame);
        panel.button->setGeometry(40, 96, 90, 24);
        for (int i = 0; i < Fields; ++i) {
            const QPoint at(8 + 64 * (i % Columns), 8 + 30 * (i / Columns));
            auto* label = new QLabel(QString::number(i), panel.frame);
            label->setGeometry(QRect(at, QSize(30, 17)));
            auto* field = new Field(panel.frame);
            field->setGeometry(QRect(at + QPoint(22, 0), QSize(41, 19)));
            panel.labels.push_back(label);
            panel.fields.push_back(field);
        }
        return panel;
    }
};

class Twins
{
public:
    Twins()
    {
        m_window.setFixedSize(2 * PanelSize.width() + 30, PanelSize.height() + 40);
        // A ground of its own, unlike the panels', so that it shows wherever it
        // comes through.
        QPalette windowPalette = m_window.palette();
        windowPalette.setColor(QPalette::Window, QColor(0xd0, 0xe0, 0xf0));
        m_window.setPalette(windowPalette);
        // Takes the focus, so that no field of either panel starts with it.
        m_sink = new QPushButton(QStringLiteral("OK"), &m_window);
        m_sink->setGeometry(4, PanelSize.height() + 8, 60, 24);
        grid = Panel::build<GridFrame, GridField>(&m_window, QPoint(0, 0));
        plain = Panel::build<QFrame, QLineEdit>(&m_window, QPoint(PanelSize.width() + 30, 0));
        static_cast<GridFrame*>(grid.frame)->uncoverFields();
    }

    bool show()
    {
        m_window.show();
        m_window.activateWindow();
        if (!QTest::qWaitForWindowActive(&m_window))
            return false;
        m_sink->setFocus();
        return true;
    }

    void focusAway() { m_sink->setFocus(); }

    GridField* gridField(int i) const { return static_cast<GridField*>(grid.fields[std::size_t(i)]); }

    // The same change to both panels.
    template <typename Change> void both(Change change)
    {
        change(grid);
        change(plain);
    }

    // What the screen shows of a panel once every repaint asked for is done.
    QImage shown(const Panel& panel)
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const QImage screen = m_window.screen()->grabWindow(m_window.winId()).toImage();
        const qreal ratio = screen.devicePixelRatio();
        const QRect area(panel.frame->pos() * ratio, panel.frame->size() * ratio);
        return screen.copy(area);
    }

    Panel grid;
    Panel plain;

private:
    QWidget m_window;
    QPushButton* m_sink = nullptr;
};

#define COMPARE_PANELS(twins)                                                                                \
    do {                                                                                                     \
        const QImage gridImage = (twins).shown((twins).grid);                                                \
        const QImage plainImage = (twins).shown((twins).plain);                                              \
        QVERIFY(!gridImage.isNull());                                                                        \
        if (gridImage != plainImage) {                                                                       \
            gridImage.save(QDir::temp().filePath(QStringLiteral("gridfield-grid.png")));                     \
            plainImage.save(QDir::temp().filePath(QStringLiteral("gridfield-plain.png")));                   \
            QFAIL("the grid panel differs from the plain one (both saved in the temporary folder)");         \
        }                                                                                                    \
    } while (false)

} // namespace

class GridFieldTest : public QObject
{
    Q_OBJECT

private slots:
    void stillFieldsLookLikeLineEdits_data();
    void stillFieldsLookLikeLineEdits();
    void changesShow_data();
    void changesShow();
    void workingFieldPaintsItself();
    void workedInLikeLineEdits_data();
    void workedInLikeLineEdits();
    void heldTextsShow_data();
    void heldTextsShow();
    void screenReaderGetsTextsAtOnce();
};

void GridFieldTest::stillFieldsLookLikeLineEdits_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("disabled");

    QTest::newRow("hex bytes") << QStringList { "0", "7", "1A", "FF", "AC", "FA", "B", "10", "DE", "AD", "BE",
        "EF" } << QList<int> {};
    // Too long to show whole: drawn afresh, never from a stored picture.
    QTest::newRow("empty and too long")
        << QStringList { "", "123456789ABCDEF0123", "", "WWWWWWWWWW" } << QList<int> {};
    QTest::newRow("Chinese") << QStringList { "中", "数据", "0" } << QList<int> {};
    QTest::newRow("disabled, as the checksum field")
        << QStringList { "1", "2", "3", "4", "5", "6" } << QList<int> { 2, 5 };
}

void GridFieldTest::stillFieldsLookLikeLineEdits()
{
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, disabled);

    Twins twins;
    twins.both([&](Panel& panel) {
        for (int i = 0; i < texts.size(); ++i)
            panel.fields[std::size_t(i)]->setText(texts[i]);
        for (int i : disabled)
            panel.fields[std::size_t(i)]->setEnabled(false);
    });
    QVERIFY(twins.show());
    for (int i = 0; i < Fields; ++i)
        QVERIFY2(
            twins.gridField(i)->isStill() == !CoveringButton.contains(i), qPrintable(QString::number(i)));
    COMPARE_PANELS(twins);
}

void GridFieldTest::changesShow_data()
{
    QTest::addColumn<QString>("change");

    // Each change comes after both panels have been painted once.
    QTest::newRow("texts, one by one") << "texts";
    QTest::newRow("texts, in a batch") << "batch";
    QTest::newRow("the same text twice in a batch") << "batch twice";
    QTest::newRow("disabled") << "disable";
    QTest::newRow("hidden") << "hide";
    QTest::newRow("moved") << "move";
    QTest::newRow("resized") << "resize";
    QTest::newRow("moved over the next field, then raised") << "raise";
    QTest::newRow("palette") << "palette";
    QTest::newRow("another style") << "style";
    // The fields are drawn on the frame's own ground while it has one.
    QTest::newRow("the frame's ground given up") << "ground";
    QTest::newRow("deleted") << "delete";
}

void GridFieldTest::changesShow()
{
    QFETCH(QString, change);
    // Goes with the application, after every field that uses it.
    static QStyle* const otherStyle = [] {
        QStyle* style = QStyleFactory::create(QStringLiteral("Windows"));
        if (style)
            style->setParent(QCoreApplication::instance());
        return style;
    }();
    QVERIFY(otherStyle);

    Twins twins;
    twins.both([](Panel& panel) {
        for (int i = 0; i < Fields; ++i)
            panel.fields[std::size_t(i)]->setText(QString::number(i, 16).toUpper());
    });
    QVERIFY(twins.show());
    COMPARE_PANELS(twins);

    twins.both([&](Panel& panel) {
        auto texts = [&] {
            for (int i = 0; i < Fields; ++i)
                panel.fields[std::size_t(i)]->setText(QString::number(0xF0 + i, 16).toUpper());
        };
        QLineEdit* third = panel.fields[3];
        if (change == QLatin1String("texts")) {
            texts();
        } else if (change.startsWith(QLatin1String("batch"))) {
            auto* frame = qobject_cast<GridFrame*>(panel.frame);
            std::unique_ptr<GridFrame::Batch> batch;
            if (frame)
                batch = std::make_unique<GridFrame::Batch>(*frame);
            texts();
            if (change == QLatin1String("batch twice"))
                texts();
        } else if (change == QLatin1String("disable")) {
            third->setEnabled(false);
        } else if (change == QLatin1String("hide")) {
            third->hide();
        } else if (change == QLatin1String("move")) {
            third->move(third->pos() + QPoint(5, 3));
        } else if (change == QLatin1String("raise")) {
            // Over the lower half of field 4, clear of the labels' texts.
            third->move(panel.fields[4]->pos() + QPoint(0, 10));
            QCoreApplication::processEvents(); // painted beneath field 4 first
            third->raise();
        } else if (change == QLatin1String("resize")) {
            third->resize(third->size() + QSize(-10, 2));
        } else if (change == QLatin1String("palette")) {
            QPalette palette = third->palette();
            palette.setColor(QPalette::Text, Qt::red);
            third->setPalette(palette);
        } else if (change == QLatin1String("style")) {
            third->setStyle(otherStyle);

        } else if (change == QLatin1String("ground")) {
            panel.frame->setAutoFillBackground(false);
        } else if (change == QLatin1String("delete")) {
            delete third;
        }
    });
    COMPARE_PANELS(twins);
}

void GridFieldTest::workingFieldPaintsItself()
{
    Twins twins;
    twins.both([](Panel& panel) {
        for (int i = 0; i < Fields; ++i)
            panel.fields[std::size_t(i)]->setText(QString::number(i));
    });
    QVERIFY(twins.show());
    GridField* field = twins.gridField(4);

    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    QVERIFY(!field->isStill());
    field->selectAll();
    twins.focusAway();
    QVERIFY(field->isStill());

    // A selection shows also without the focus, so such a field paints itself.
    field->setSelection(0, 1);
    QVERIFY(!field->isStill());
    field->deselect();
    QVERIFY(field->isStill());

    // Typed into and left again: the frame shows the new text like the line edit does.
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, QStringLiteral("F"));
    twins.focusAway();
    twins.plain.fields[4]->setText(field->text());
    QCOMPARE(field->text(), QStringLiteral("4F"));
    COMPARE_PANELS(twins);
}

namespace {

// What a user and an input method see of a line edit.
struct EditState
{
    QString text;
    QString displayText;
    QString selectedText;
    int cursorPosition = 0;
    QLineEdit::EchoMode echoMode = QLineEdit::Normal;
    Qt::InputMethodHints hints;

    static EditState of(const QLineEdit& field)
    {
        return { field.text(), field.displayText(), field.selectedText(), field.cursorPosition(), field.echoMode(),
            field.inputMethodHints() };
    }

    bool operator==(const EditState&) const = default;
};

char* toString(const EditState& state)
{
    return QTest::toString(QStringLiteral("text '%1', shown '%2', selected '%3', cursor %4, echo %5, hints %6")
                               .arg(state.text, state.displayText, state.selectedText)
                               .arg(state.cursorPosition)
                               .arg(int(state.echoMode))
                               .arg(int(state.hints)));
}

} // namespace

void GridFieldTest::workedInLikeLineEdits_data()
{
    QTest::addColumn<QString>("action");

    // Each on a field that was still until then.
    QTest::newRow("clicked near the end of the text") << "click";
    QTest::newRow("double-clicked") << "double click";
    QTest::newRow("clicked and typed into") << "type";
    QTest::newRow("reached by Tab") << "tab";
}

void GridFieldTest::workedInLikeLineEdits()
{
    QFETCH(QString, action);
    constexpr int Target = 4;

    Twins twins;
    twins.both([](Panel& panel) {
        for (QLineEdit* field : panel.fields) {
            field->setText(QStringLiteral("A5C"));
            field->setInputMethodHints(Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText);
        }
    });
    QVERIFY(twins.show());
    QVERIFY(twins.gridField(Target)->isStill());

    auto act = [&](Panel& panel) {
        QLineEdit* field = panel.fields[Target];
        const QPoint nearEnd(field->width() - 8, field->height() / 2);
        if (action == QLatin1String("click")) {
            QTest::mouseClick(field, Qt::LeftButton, {}, nearEnd);
        } else if (action == QLatin1String("double click")) {
            QTest::mouseDClick(field, Qt::LeftButton, {}, nearEnd);
        } else if (action == QLatin1String("type")) {
            QTest::mouseClick(field, Qt::LeftButton, {}, nearEnd);
            QTest::keyClicks(field, QStringLiteral("7"));
        } else {
            panel.fields[Target - 1]->setFocus();
            QTest::keyClick(panel.fields[Target - 1], Qt::Key_Tab);
        }
    };
    // Each in turn, as the focus leaves one for the other.
    act(twins.grid);
    QTRY_VERIFY(twins.grid.fields[Target]->hasFocus());
    const EditState grid = EditState::of(*twins.grid.fields[Target]);
    act(twins.plain);
    QTRY_VERIFY(twins.plain.fields[Target]->hasFocus());
    const EditState plain = EditState::of(*twins.plain.fields[Target]);
    QCOMPARE(grid, plain);
    QVERIFY(plain.cursorPosition > 0);

    // Left again, the field shows what the line edit does.
    twins.focusAway();
    QVERIFY(twins.gridField(Target)->isStill());
    QCOMPARE(twins.gridField(Target)->text(), plain.text);
    QCOMPARE(twins.gridField(Target)->ownEchoMode(), QLineEdit::Normal);
    COMPARE_PANELS(twins);
}

void GridFieldTest::heldTextsShow_data()
{
    QTest::addColumn<QString>("texts");
    QTest::addColumn<QString>("then");

    QTest::newRow("drawn before, then released") << "drawn" << "release";
    QTest::newRow("drawn before, then the old text again") << "drawn" << "old";
    // The line edit must take such a text to draw it.
    QTest::newRow("never drawn") << "new" << "release";
    QTest::newRow("too long to show whole") << "long" << "release";
}

void GridFieldTest::heldTextsShow()
{
    QFETCH(QString, texts);
    QFETCH(QString, then);
    static int drawnBefore = 0; // texts of earlier rows have pictures already
    auto oldText = [](int i) { return QString::number(i); };
    auto newText = [&](int i) {
        if (texts == QLatin1String("long"))
            return QStringLiteral("123456789ABCDEF%1").arg(i);
        if (texts == QLatin1String("new"))
            return QStringLiteral("N%1").arg(i + Fields * drawnBefore++);
        return QStringLiteral("D%1").arg(i);
    };
    QStringList held;
    for (int i = 0; i < Fields; ++i)
        held << newText(i);

    Twins twins;
    auto setTexts = [&](auto textOf) {
        twins.both([&](Panel& panel) {
            for (int i = 0; i < Fields; ++i)
                panel.fields[std::size_t(i)]->setText(textOf(i));
        });
    };
    setTexts(oldText);
    QVERIFY(twins.show());
    if (texts == QLatin1String("drawn")) {
        // Drawn in the window as it is now, active.
        setTexts([&](int i) { return held[i]; });
        COMPARE_PANELS(twins);
        setTexts(oldText);
    }
    COMPARE_PANELS(twins);

    QSignalSpy changed(twins.gridField(0), &QLineEdit::textChanged);
    for (int i = 0; i < Fields; ++i) {
        twins.gridField(i)->holdText(held[i]);
        twins.plain.fields[std::size_t(i)]->setText(held[i]);
    }
    COMPARE_PANELS(twins);
    for (int i = 0; i < Fields; ++i) {
        const GridField* field = twins.gridField(i);
        QCOMPARE(field->shownText(), field->isStill() ? held[i] : field->text());
        if (!field->isStill() || texts != QLatin1String("drawn"))
            continue;
        // Only painted, the line edit has not heard of it.
        QVERIFY(field->holdsText());
        QCOMPARE(field->text(), oldText(i));
    }
    QCOMPARE(changed.count(), texts == QLatin1String("drawn") ? 0 : 1);

    if (then == QLatin1String("release")) {
        for (int i = 0; i < Fields; ++i)
            twins.gridField(i)->releaseText();
    } else {
        twins.both([&](Panel& panel) {
            for (int i = 0; i < Fields; ++i) {
                if (auto* field = qobject_cast<GridField*>(panel.fields[std::size_t(i)]))
                    field->showText(oldText(i));
                else
                    panel.fields[std::size_t(i)]->setText(oldText(i));
            }
        });
    }
    COMPARE_PANELS(twins);
    for (int i = 0; i < Fields; ++i) {
        QVERIFY(!twins.gridField(i)->holdsText());
        QCOMPARE(twins.gridField(i)->text(), twins.plain.fields[std::size_t(i)]->text());
    }
}

void GridFieldTest::screenReaderGetsTextsAtOnce()
{
    Twins twins;
    twins.both([](Panel& panel) {
        for (int i = 0; i < Fields; ++i)
            panel.fields[std::size_t(i)]->setText(QString::number(i));
    });
    QVERIFY(twins.show());
    GridField* field = twins.gridField(0);
    QVERIFY(field->isStill());
    field->holdText(QStringLiteral("A5"));
    QVERIFY(field->holdsText());

    // As the platform tells when a screen reader comes: from then on every
    // field reads as the line edit it is.
    QAccessible::setActive(true);
    QVERIFY(!field->holdsText());
    for (int i = 0; i < Fields; ++i) {
        GridField* each = twins.gridField(i);
        const QString expected = i == 0 ? QStringLiteral("A5") : QString::number(i);
        QCOMPARE(each->text(), expected);
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(each);
        QVERIFY(reader);
        QCOMPARE(reader->text(QAccessible::Value), expected);
        QVERIFY(!reader->state().passwordEdit);
    }
    field->holdText(QStringLiteral("5A"));
    QVERIFY(!field->holdsText());
    QAccessible::setActive(false);
    QCOMPARE(field->text(), QStringLiteral("5A"));
    twins.plain.fields[0]->setText(QStringLiteral("5A"));
    COMPARE_PANELS(twins);
}

QTEST_MAIN(GridFieldTest)
#include "tst_gridfield.moc"

#include "GridFrame.h"

#include "GridField.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QStyle>

#include <algorithm>

namespace {

// Bounds on the pictures kept: a byte grid needs two or three looks of 256
// texts; typing arbitrary texts must not grow the cache without end.
constexpr int MaxLooks = 16;
constexpr qsizetype MaxPicturesPerLook = 1024;

} // namespace

// What the fields of one paint share: they lie in the frame's window.
struct GridFrame::Surroundings
{
    qreal pixelRatio = 1;
    QPalette::ColorGroup group = QPalette::Active; // of an enabled field: the window active or not

    QPalette::ColorGroup groupOf(const GridField& field) const
    {
        return field.isEnabled() ? group : QPalette::Disabled;
    }
};

// Everything besides the text that decides how QLineEdit draws a field that
// nobody works in, and the pictures drawn for it so far.
struct GridFrame::Look
{
    QSize size;
    qreal pixelRatio = 1;
    QPalette::ColorGroup group = QPalette::Active;
    QPalette palette;
    QFont font;
    const QStyle* style = nullptr;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    Qt::Alignment alignment;
    bool hasFrame = true;
    QLineEdit::EchoMode echoMode = QLineEdit::Normal;
    bool readOnly = false;
    QString placeholder;
    QMargins textMargins;
    QMargins contentsMargins;

    // A null picture stands for a text too long to show whole: where it
    // stands depends on the cursor, so it is drawn afresh each time.
    QHash<QString, QPixmap> pictures;

    static Look of(const GridField& field, const Surroundings& surroundings)
    {
        Look look;
        look.size = field.size();
        look.pixelRatio = surroundings.pixelRatio;
        look.group = surroundings.groupOf(field);
        look.palette = field.palette();
        look.font = field.font();
        look.style = field.style();
        look.direction = field.layoutDirection();
        look.alignment = field.alignment();
        look.hasFrame = field.hasFrame();
        look.echoMode = field.ownEchoMode();
        look.readOnly = field.isReadOnly();
        look.placeholder = field.placeholderText();
        look.textMargins = field.textMargins();
        look.contentsMargins = field.contentsMargins();
        return look;
    }

    // What may change without the field hearing of it, checked at every paint.
    bool matches(const GridField& field, const Surroundings& surroundings) const
    {
        return size == field.size() && pixelRatio == surroundings.pixelRatio
            && group == surroundings.groupOf(field) && alignment == field.alignment()
            && hasFrame == field.hasFrame() && echoMode == field.ownEchoMode() && readOnly == field.isReadOnly();
    }

    bool sameAs(const Look& other) const
    {
        return size == other.size && pixelRatio == other.pixelRatio && group == other.group
            && palette == other.palette && font == other.font && style == other.style
            && direction == other.direction && alignment == other.alignment && hasFrame == other.hasFrame
            && echoMode == other.echoMode && readOnly == other.readOnly && placeholder == other.placeholder
            && textMargins == other.textMargins && contentsMargins == other.contentsMargins;
    }
};

void GridFrame::Looks::forget()
{
    all.clear();
    ++generation;
}

GridFrame::Looks& GridFrame::looks()
{
    static Looks shared;
    // The pictures go with the application object, not after it.
    if (!shared.dropsWithApplication) {
        shared.dropsWithApplication = true;
        qAddPostRoutine([] {
            shared.forget();
            shared.dropsWithApplication = false;
        });
    }
    return shared;
}

GridFrame::GridFrame(QWidget* parent)
    : QFrame(parent)
{
}

GridFrame::~GridFrame() = default;

namespace {

// A label that draws nothing where the field lies: masking that part off
// changes no pixel.
bool clearOf(const QLabel& label, const QRect& field)
{
    if (label.autoFillBackground() || !label.pixmap().isNull())
        return false;
    const QRect text
        = label.fontMetrics().boundingRect(label.contentsRect(), int(label.alignment()), label.text());
    return !text.translated(label.pos()).intersects(field);
}

} // namespace

void GridFrame::uncoverFields()
{
    const QObjectList& stack = children(); // bottom first
    for (qsizetype above = 0; above < stack.size(); ++above) {
        auto* field = qobject_cast<GridField*>(stack[above]);
        if (!field)
            continue;
        const QRect covering = field->geometry();
        bool paintsItself = false;
        for (qsizetype below = 0; below < above; ++below) {
            auto* sibling = qobject_cast<QWidget*>(stack[below]);
            // Fields among themselves keep their order: the frame paints them in it.
            if (!sibling || sibling->isWindow() || qobject_cast<GridField*>(sibling)
                || !sibling->geometry().intersects(covering))
                continue;
            const auto* label = qobject_cast<QLabel*>(sibling);
            if (!label || !clearOf(*label, covering)) {
                paintsItself = true;
                continue;
            }
            const QRegion shown = sibling->mask().isEmpty() ? QRegion(sibling->rect()) : sibling->mask();
            sibling->setMask(shown - covering.translated(-sibling->pos()));
        }
        field->setCoversOthers(paintsItself);
    }
}

GridFrame::Batch::Batch(GridFrame& frame)
    : m_frame(frame)
{
    ++m_frame.m_batchDepth;
}

GridFrame::Batch::~Batch()
{
    if (--m_frame.m_batchDepth == 0)
        m_frame.repaintPending();
}

void GridFrame::repaintField(const QRect& area)
{
    if (m_batchDepth > 0)
        m_pending.append(area);
    else
        update(area);
}

void GridFrame::repaintPending()
{
    if (m_pending.isEmpty())
        return;
    // Fields of one column become one strip from the first to the last: Qt
    // intersects the region with every child it might paint, so a region of a
    // few strips costs far less than one of hundreds of fields. The gaps
    // between the fields are only the frame's ground.
    std::sort(m_pending.begin(), m_pending.end(), [](const QRect& a, const QRect& b) {
        if (a.left() != b.left())
            return a.left() < b.left();
        return a.width() != b.width() ? a.width() < b.width() : a.top() < b.top();
    });
    QList<QRect> strips;
    for (const QRect& area : std::as_const(m_pending)) {
        if (!strips.isEmpty() && strips.last().left() == area.left() && strips.last().width() == area.width())
            strips.last() |= area;
        else
            strips.append(area);
    }
    m_pending.clear();
    QRegion region;
    for (const QRect& strip : std::as_const(strips))
        region += strip;
    update(region);
}

GridFrame::Look& GridFrame::lookOf(GridField& field, const Surroundings& surroundings)
{
    Looks& shared = looks();
    if (field.m_lookIndex >= 0 && field.m_lookGeneration == shared.generation) {
        Look& known = *shared.all[std::size_t(field.m_lookIndex)];
        if (known.matches(field, surroundings))
            return known;
    }
    Look wanted = Look::of(field, surroundings);
    auto found = std::find_if(shared.all.begin(), shared.all.end(),
        [&](const std::unique_ptr<Look>& look) { return look->sameAs(wanted); });
    if (found == shared.all.end()) {
        if (shared.all.size() >= MaxLooks)
            shared.forget();
        shared.all.push_back(std::make_unique<Look>(std::move(wanted)));
        found = shared.all.end() - 1;
    }
    field.m_lookIndex = int(found - shared.all.begin());
    field.m_lookGeneration = shared.generation;
    return **found;
}

QPixmap GridFrame::pictureOf(GridField& field, const Surroundings& surroundings)
{
    Look& look = lookOf(field, surroundings);
    const QString text = field.shownText();
    const auto known = look.pictures.constFind(text);
    if (known != look.pictures.cend() && !known->isNull())
        return *known;
    // Only the line edit can draw the text.
    field.releaseText();
    if (known != look.pictures.cend())
        return field.ownPicture();
    const QPixmap picture = field.ownPicture();
    if (look.pictures.size() >= MaxPicturesPerLook)
        look.pictures.clear();
    look.pictures.insert(text, field.showsWhole(text) ? picture : QPixmap());
    return picture;
}

const std::vector<GridField*>& GridFrame::fields()
{
    if (!m_fieldsKnown) {
        // A child is told to the frame while it is still being made, when it
        // cannot be told from other widgets yet: hence looked for only here.
        m_fields.clear();
        for (QObject* child : children()) {
            if (auto* field = qobject_cast<GridField*>(child))
                m_fields.push_back(field);
        }
        m_fieldsKnown = true;
    }
    return m_fields;
}

void GridFrame::childEvent(QChildEvent* event)
{
    QFrame::childEvent(event);
    if (event->added() || event->removed())
        forgetFieldOrder();
}

void GridFrame::paintEvent(QPaintEvent* event)
{
    if (frameShape() != QFrame::NoFrame)
        QFrame::paintEvent(event);
    const QRect exposed = event->rect();
    const Surroundings surroundings { devicePixelRatio(), palette().currentColorGroup() };
    QPainter painter;
    for (GridField* field : fields()) {
        if (!field->m_still || field->isHidden())
            continue;
        const QRect area = field->geometry();
        if (!area.intersects(exposed))
            continue;
        const QPixmap picture = pictureOf(*field, surroundings);
        if (!painter.isActive())
            painter.begin(this);
        painter.drawPixmap(area.topLeft(), picture);
    }
}

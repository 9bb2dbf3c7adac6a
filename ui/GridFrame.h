#pragma once

#include <QFrame>
#include <QHash>
#include <QList>
#include <QPalette>
#include <QPixmap>
#include <QRect>

#include <memory>
#include <vector>

class GridField;

// A frame that holds a grid of many small fields (GridField). A field nobody
// works in (no focus, no selection, no mouse over it in a style that shows
// hovering) is "still": the frame paints it, from a picture QLineEdit itself
// drew once for that text and look. Qt then no longer repaints hundreds of
// sibling widgets one by one, each with its own paint event, clipping and
// style drawing, which costs far more than copying the pictures.
//
// Still fields are painted beneath the frame's other children (see
// uncoverFields). A look QLineEdit changes without telling the widget by an
// event (alignment, frame, echo mode, margins, placeholder) shows on a still
// field at its next repaint.
class GridFrame : public QFrame
{
    Q_OBJECT

public:
    explicit GridFrame(QWidget* parent = nullptr);
    ~GridFrame() override;

    // Still fields are painted beneath the frame's other children, so a field
    // that covers part of a child stacked below it needs care. A plain label
    // (no background, its text clear of the field) gets the covered part
    // masked off: it looks the same, and it is not painted again with every
    // repaint of the field. Over any other child the field keeps painting
    // itself. Call it once the children are laid out.
    void uncoverFields();

    // While one lives, the repaints asked for by still fields whose text
    // changes are collected and asked for as one repaint when it ends.
    class Batch
    {
    public:
        explicit Batch(GridFrame& frame);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        GridFrame& m_frame;
    };

protected:
    void paintEvent(QPaintEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    friend class GridField;
    struct Look;
    struct Surroundings;

    // A still field's area needs painting again.
    void repaintField(const QRect& area);
    // The frame's fields in stacking order, bottom first. Found again after a
    // child comes or goes or a field changes its place in the stack.
    const std::vector<GridField*>& fields();
    void forgetFieldOrder() { m_fieldsKnown = false; }
    void repaintPending();
    QPixmap pictureOf(GridField& field, const Surroundings& surroundings);
    Look& lookOf(GridField& field, const Surroundings& surroundings);

    // The looks and their pictures are kept for the whole application, so a
    // window opened again finds the pictures of the last one.
    struct Looks
    {
        std::vector<std::unique_ptr<Look>> all;
        int generation = 0; // raised whenever all is emptied
        bool dropsWithApplication = false;
        void forget();
    };
    static Looks& looks();
    // A style may be destroyed and another made at the same address.
    static void forgetLooks() { looks().forget(); }

    int m_batchDepth = 0;
    QList<QRect> m_pending;
    std::vector<GridField*> m_fields;
    bool m_fieldsKnown = false;
};

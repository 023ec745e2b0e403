#pragma once

#include <QMargins>
#include <QProxyStyle>
#include <QSize>

// The window's controls sit at fixed design positions inside the pages of its tab widget and
// inside its group box. Styles draw frames of their own thickness around those client areas;
// this one keeps each style's look but gives the pages and the group box the design's client
// areas, so controls placed at design positions sit where the design put them.
class DesignedClientStyle : public QProxyStyle {
public:
    // pageSize: every page of a tab widget, centred in the space the style leaves for pages.
    // groupBoxFrame: from a group box's outer edge to its client area.
    DesignedClientStyle(QSize pageSize, QMargins groupBoxFrame);

    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl subControl, const QWidget* widget) const override;

private:
    QSize pageSize_;
    QMargins groupBoxFrame_;
};

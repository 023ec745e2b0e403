/*
 * Replaces two rectangles of the widget style, the tab page and the group box contents, with ones
 * derived from the sizes given to the constructor, and leaves other queries to the base style.
 */
#include "designedclientstyle.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOption>

DesignedClientStyle::DesignedClientStyle(QSize pageSize, QMargins groupBoxFrame)
    // Its own instance of the application's style: handing over the application's one would make
    // this the proxy of every widget's style.
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name())),
      pageSize_(pageSize),
      groupBoxFrame_(groupBoxFrame) {}

QRect DesignedClientStyle::subElementRect(SubElement element, const QStyleOption* option,
                                          const QWidget* widget) const {
    QRect rect = QProxyStyle::subElementRect(element, option, widget);
    if (element == SE_TabWidgetTabContents) {
        // Only the centre of the style's rectangle is kept: a page 100 wide in an area 120 wide
        // leaves about 10 on either side.
        QRect page(QPoint(), pageSize_);
        page.moveCenter(rect.center());
        rect = page;
    }
    return rect;
}

QRect DesignedClientStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                          SubControl subControl, const QWidget* widget) const {
    if (control == CC_GroupBox && subControl == SC_GroupBoxContents) {
        return option->rect.marginsRemoved(groupBoxFrame_);
    }
    return QProxyStyle::subControlRect(control, option, subControl, widget);
}

/*
 * Paints each sidebar row by hand and edits folder names in place. A folder row shows an icon, its
 * name and a close button while hovered. A file row shows a document icon, its name above its
 * folder path, an "M" when it has unsaved edits, and a close button while hovered or selected.
 * Hover, focus, drop target and editing state are read from the owning FileTreeView at paint time.
 * Editing runs createEditor, setEditorData and then setModelData, which hands a trimmed, changed
 * name to the model's setData.
 */
#include "sidebar/FileListRowDelegate.h"

#include "sidebar/FileListModel.h"
#include "sidebar/FileTreeView.h"
#include "platform/OutsideText.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace {

// Fixed colours that do not follow the palette: the folder icon fill, the unsaved-edit marker and
// the drop-target fill drawn over the row.
const QColor folderBlue(0x4A, 0x90, 0xE2);
const QColor markerColour = QColor::fromRgbF(0.7f, 0.4f, 0.1f);
const QColor dragBlue(0, 122, 255, 51);

// Sizes are in pixels, as the sidebar's design gives them.
QFont sizedFont(const QFont &base, int pixels, int weight = QFont::Normal)
{
    // Only size and weight change, so rows keep the view's font family.
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    return font;
}

void paintDocumentIcon(QPainter *p, const QRect &r, const QColor &colour)
{
    // The page spans the middle 60% of the icon's width, inset one pixel at the top and bottom.
    const QRectF page(r.x() + r.width() * 0.2, r.y() + 1, r.width() * 0.6, r.height() - 2);
    p->setPen(QPen(colour, 1.3));
    p->setBrush(Qt::NoBrush);
    p->drawRoundedRect(page, 1.5, 1.5);
    for (int i = 1; i <= 3; ++i) {
        // On a 16-pixel icon the page is 14 high, so the lines fall near 4.1, 7.2 and 10.3 below
        // its top.
        const qreal y = page.top() + page.height() * i / 4.5 + 1;
        p->drawLine(QPointF(page.left() + 2, y), QPointF(page.right() - 2, y));
    }
}

void paintFolderIcon(QPainter *p, const QRect &r)
{
    QPainterPath path;
    // A tab over the left 40% steps down between 40% and 50% of the width to the body top, which
    // sits at 20% of the shape's height.
    const qreal x = r.x() + 1, y = r.y() + r.height() * 0.2, w = r.width() - 2, h = r.height() * 0.65;
    path.moveTo(x, y + 2);
    path.lineTo(x + w * 0.4, y + 2);
    path.lineTo(x + w * 0.5, y + h * 0.2);
    path.lineTo(x + w, y + h * 0.2);
    path.lineTo(x + w, y + h);
    path.lineTo(x, y + h);
    path.closeSubpath();
    p->setPen(Qt::NoPen);
    p->setBrush(folderBlue);
    p->drawPath(path);
}

void paintCloseButton(QPainter *p, const QRect &r, const QColor &circle, const QColor &cross)
{
    p->setPen(Qt::NoPen);
    p->setBrush(circle);
    p->drawEllipse(r);
    p->setPen(QPen(cross, 1.5));
    const QRectF inner = QRectF(r).adjusted(4.2, 4.2, -4.2, -4.2);
    p->drawLine(inner.topLeft(), inner.bottomRight());
    p->drawLine(inner.topRight(), inner.bottomLeft());
}

} // namespace

FileListRowDelegate::FileListRowDelegate(FileTreeView *view) : QStyledItemDelegate(view), m_view(view) {}

QRect FileListRowDelegate::closeButtonRect(const QRect &rowRect)
{
    // The button is right-aligned rowPadding from the row's right edge and centred vertically;
    // paint draws it in this rect.
    return QRect(rowRect.right() - rowPadding - closeButtonSize, rowRect.center().y() - closeButtonSize / 2,
                 closeButtonSize, closeButtonSize);
}

bool FileListRowDelegate::showsCloseButton(const QModelIndex &index, bool selected) const
{
    const bool hovered = m_view && m_view->hoveredIndex() == index;
    // Folders show the button only on hover; files also show it while selected.
    if (index.data(FileListModel::IsFolderRole).toBool())
        return hovered;
    return hovered || selected;
}

QString FileListRowDelegate::displayText(const QVariant &value, const QLocale &) const
{
    return OutsideText::name(value.toString());
}

std::optional<QString> FileListRowDelegate::committedName(const QString &typed, const QString &liveName)
{
    qsizetype start = 0, end = typed.size();
    // A blank is a tab or a Unicode space separator; line breaks are not blanks and stay. For
    // example, "  Notes\t" commits "Notes".
    auto blank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    while (start < end && blank(typed.at(start)))
        ++start;
    while (end > start && blank(typed.at(end - 1)))
        --end;
    const QString name = typed.mid(start, end - start);
    // No value means setModelData skips setData, so no rename signal is sent for an empty or
    // unchanged name.
    if (name.isEmpty() || name == liveName)
        return std::nullopt;
    return name;
}

QSize FileListRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Row heights depend only on the font: measured once per font.
    if (option.font != m_measuredFont || m_fileRowHeight == 0) {
        const QFontMetrics name(sizedFont(option.font, 13));
        const QFontMetrics folder(sizedFont(option.font, 10));
        m_measuredFont = option.font;
        // A folder row holds one 13-pixel line; a file row holds a 13-pixel and a 10-pixel line
        // with a 2-pixel gap. Both add padding above and below.
        m_folderRowHeight = name.height() + 2 * rowPadding + 4;
        m_fileRowHeight = name.height() + folder.height() + 2 + 2 * rowPadding;
    }
    return QSize(120, index.data(FileListModel::IsFolderRole).toBool() ? m_folderRowHeight : m_fileRowHeight);
}

void FileListRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    const bool focused = m_view && m_view->listHasFocus();
    const bool isFolder = index.data(FileListModel::IsFolderRole).toBool();
    const QRect row = option.rect;

    // Without a view, the palette's highlight colour is used.
    if (selected)
        p->fillRect(row, m_view ? m_view->selectionColour() : pal.color(QPalette::Highlight));
    // The drop-target fill is drawn after the selection, so it tints a selected row too.
    if (m_view && m_view->dropTargetIndex() == index)
        p->fillRect(row, dragBlue);

    const QRect content = row.adjusted(rowPadding, rowPadding, -rowPadding, -rowPadding);
    const int iconSize = 16;
    const QRect icon(content.left(), content.center().y() - iconSize / 2, iconSize, iconSize);
    const QColor secondary = pal.color(QPalette::PlaceholderText);
    const QColor primary = pal.color(QPalette::Text);
    // White text and icons are used only when the row is selected and the list has focus. A
    // selected row in an unfocused list draws its name in black.
    const bool white = selected && focused;
    const int spacing = 6;
    // Room for the close button is reserved on every row, even when it is hidden, so text does not
    // shift on hover.
    const int trailing = closeButtonSize + rowPadding + spacing;

    if (isFolder) {
        paintFolderIcon(p, icon);
        // While the row is being edited its name is not drawn, so it cannot show through the line
        // edit.
        if (!(m_view && m_view->isEditingIndex(index))) {
            p->setFont(sizedFont(option.font, 13));
            p->setPen(primary);
            const QRect text(icon.right() + spacing, content.top(), content.right() - icon.right() - spacing - trailing,
                             content.height());
            p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                        p->fontMetrics().elidedText(displayText(index.data(), option.locale), Qt::ElideRight, text.width()));
        }
        if (showsCloseButton(index, selected))
            paintCloseButton(p, closeButtonRect(row), secondary, pal.color(QPalette::Base));
        p->restore();
        return;
    }

    const bool modified = index.data(FileListModel::ModifiedRole).toBool();
    // The modified colour wins over the selected-and-focused white.
    paintDocumentIcon(p, icon, modified ? QColor(255, 149, 0) : white ? QColor(Qt::white) : secondary);
    int right = content.right() - trailing;
    if (modified) {
        const QFont markerFont = sizedFont(option.font, 11, QFont::DemiBold);
        p->setFont(markerFont);
        p->setPen(markerColour);
        const int w = QFontMetrics(markerFont).horizontalAdvance(QLatin1Char('M'));
        p->drawText(QRect(right - w, content.top(), w, content.height()), Qt::AlignVCenter | Qt::AlignRight,
                    QStringLiteral("M"));
        // The "M" takes the right end of the text area, and the name and folder lines shrink by
        // its width plus the spacing.
        right -= w + spacing;
    }
    const QFont nameFont = sizedFont(option.font, 13);
    const QFont folderFont = sizedFont(option.font, 10);
    const int textLeft = icon.right() + spacing;
    // Clamped so that a very narrow row never gives a negative width.
    const int width = std::max(0, right - textLeft);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics folderMetrics(folderFont);
    // Centres the two-line block: its top sits half of (name height + 2 + folder height) above the
    // content's centre.
    const int top = content.center().y() - (nameMetrics.height() + 2 + folderMetrics.height()) / 2;
    p->setFont(nameFont);
    p->setPen(white ? QColor(Qt::white) : selected ? QColor(Qt::black) : primary);
    p->drawText(QRect(textLeft, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                nameMetrics.elidedText(displayText(index.data(), option.locale), Qt::ElideRight, width));
    p->setFont(folderFont);
    p->setPen(white ? QColor(Qt::white) : secondary);
    p->drawText(QRect(textLeft, top + nameMetrics.height() + 2, width, folderMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                folderMetrics.elidedText(displayText(index.data(FileListModel::FolderPathRole), option.locale),
                                           Qt::ElideMiddle, width));
    if (showsCloseButton(index, selected))
        paintCloseButton(p, closeButtonRect(row), white ? QColor(Qt::white) : secondary,
                         white && m_view ? m_view->selectionColour() : pal.color(QPalette::Base));
    p->restore();
}

QWidget *FileListRowDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    // File rows get no editor, which agrees with the model's flags that leave them uneditable.
    if (!index.data(FileListModel::IsFolderRole).toBool())
        return nullptr;
    auto *field = new QLineEdit(parent);
    field->setObjectName(QStringLiteral("folderNameField"));
    field->setPlaceholderText(QStringLiteral("Folder Name"));
    field->setFont(sizedFont(option.font, 13));
    field->setFrame(false);
    return field;
}

void FileListRowDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *field = qobject_cast<QLineEdit *>(editor)) {
        field->setText(index.data().toString());
        // The whole name starts selected, so typing replaces it.
        field->selectAll();
    }
}

void FileListRowDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *field = qobject_cast<QLineEdit *>(editor);
    if (!field)
        return;
    // The typed text is compared with the row's current display name.
    if (const auto name = committedName(field->text(), index.data().toString()))
        model->setData(index, *name);
}

void FileListRowDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                               const QModelIndex &) const
{
    const QRect row = option.rect;
    // The field starts where the name text does in paint: padding, the 16-pixel icon and 6 pixels
    // of spacing. Its width stops short of the close button.
    const int left = row.left() + rowPadding + 16 + 6;
    editor->setGeometry(QRect(left, row.top() + 2, row.right() - left - closeButtonSize - 2 * rowPadding - 6,
                              row.height() - 4));
}

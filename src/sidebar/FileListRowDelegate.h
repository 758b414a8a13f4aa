#pragma once

#include <QStyledItemDelegate>
#include <optional>

class FileTreeView;

// Paints the sidebar's rows: a file row (icon, name, folder, modified marker "M", close button)
// and a folder row (icon, name, close button while the pointer is over it), each with the blue
// highlight while an acceptable drag is over it. Edits a folder's name in place.
class FileListRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit FileListRowDelegate(FileTreeView *view);

    static constexpr int closeButtonSize = 14;
    static constexpr int rowPadding = 4;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // A name or folder as its row shows it: control characters and bidirectional controls
    // written out (OutsideText::name), so no name shows its characters in another order.
    QString displayText(const QVariant &value, const QLocale &locale) const override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where a row's close button sits, given the row's rectangle.
    static QRect closeButtonRect(const QRect &rowRect);
    // Whether the row shows its close button now.
    bool showsCloseButton(const QModelIndex &index, bool selected) const;

    // The name a folder rename commits: blanks and tabs trimmed; none when empty or unchanged.
    static std::optional<QString> committedName(const QString &typed, const QString &liveName);

private:
    FileTreeView *m_view;
    mutable QFont m_measuredFont;
    mutable int m_folderRowHeight = 0;
    mutable int m_fileRowHeight = 0;
};

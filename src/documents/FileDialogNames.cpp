#include "documents/FileDialogNames.h"

#include "platform/OutsideText.h"

#include <QChildEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QIdentityProxyModel>
#include <QMessageBox>

namespace {

// The folder's rows with their names shown visibly; every other role, the path above all, is the
// file system's own.
class VisibleNamesModel : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        const QVariant value = QIdentityProxyModel::data(index, role);
        if ((role == Qt::DisplayRole || role == Qt::ToolTipRole) && index.column() == 0)
            return OutsideText::visibleControls(value.toString());
        return value;
    }
};

// The folders "Look in:" offers, named by their paths: the paths shown visibly, every other
// role (the address the dialog goes to above all) the dialog's own.
class VisiblePathsModel : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        const QVariant value = QIdentityProxyModel::data(index, role);
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return OutsideText::visibleControls(value.toString());
        return value;
    }
};

// The dialog's own questions (whether to replace a file, which it names) show as plain text
// with the name's controls visible.
class PlainQuestions : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildPolished)
            if (auto *box = qobject_cast<QMessageBox *>(static_cast<QChildEvent *>(event)->child()))
                OutsideText::showPlain(box);
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void FileDialogNames::showVisibly(QFileDialog *dialog)
{
    // A desktop's own dialog, where the platform gives one, names them its own way.
    dialog->setProxyModel(new VisibleNamesModel(dialog));
    if (auto *lookIn = dialog->findChild<QComboBox *>(QStringLiteral("lookInCombo"))) {
        // The combo box deletes a model it owns when given another, and the dialog keeps using
        // this one: the dialog owns it from now on.
        QAbstractItemModel *paths = lookIn->model();
        paths->setParent(dialog);
        auto *shown = new VisiblePathsModel(lookIn);
        shown->setSourceModel(paths);
        lookIn->setModel(shown);
    }
    dialog->installEventFilter(new PlainQuestions(dialog));
}

QString FileDialogNames::proposedName(const QString &name)
{
    return OutsideText::visibleControls(name);
}

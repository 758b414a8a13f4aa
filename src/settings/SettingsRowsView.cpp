#include "settings/SettingsRowsView.h"

#include "settings/ColorWell.h"
#include "settings/SteppedSlider.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QLabel *secondaryText(const QString &text, int width, Qt::Alignment alignment, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setAlignment(alignment | Qt::AlignVCenter);
    if (width > 0)
        label->setFixedWidth(width);
    return label;
}

} // namespace

SettingsRowsView::SettingsRowsView(AdvancedSettingsValues *values, Persist persist, int labelWidth, int rowSpacing,
                                   QWidget *parent)
    : QWidget(parent), m_values(values), m_persist(std::move(persist)), m_labelWidth(labelWidth)
{
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(rowSpacing);
}

void SettingsRowsView::watch(StyleSetting setting, std::function<void()> refresh)
{
    refresh();
    connect(m_values, &AdvancedSettingsValues::valueChanged, this, [this, setting, refresh](StyleSetting changed) {
        if (changed != setting)
            return;
        refresh();
        if (m_persist)
            m_persist(setting);
    });
}

QWidget *SettingsRowsView::addRow(const QString &label, QWidget *control, Qt::Alignment rowAlignment)
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(label, row);
    QFont font = title->font();
    font.setPixelSize(14);
    title->setFont(font);
    m_titles.append(title);
    title->setAlignment(Qt::AlignRight | (rowAlignment == Qt::AlignTop ? Qt::AlignTop : Qt::AlignVCenter));
    layout->addWidget(title, 0, rowAlignment);
    control->setParent(row);
    layout->addWidget(control, 1, rowAlignment | Qt::AlignLeft);
    m_rows->addWidget(row);
    return row;
}

void SettingsRowsView::addColorRow(const QString &label, StyleSetting setting)
{
    auto *well = new ColorWell;
    well->setObjectName(DiagramStyleSettings::key(setting));
    well->setAccessibleName(label);
    addRow(label, well);
    watch(setting, [this, well, setting] { well->setColor(m_values->value(setting).value<QColor>()); });
    connect(well, &ColorWell::colorChanged, this,
            [this, setting](const QColor &color) { m_values->setValue(setting, color); });
}

void SettingsRowsView::addSliderRow(const QString &label, StyleSetting setting, const SliderRow &row)
{
    auto *group = new QWidget;
    auto *layout = new QHBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QLabel *leading = nullptr;
    if (row.valueText) {
        if (row.plainValueText) {
            leading = new QLabel(group);
            leading->setMinimumWidth(36);
        } else {
            leading = secondaryText(QString(), row.textWidth, Qt::AlignLeft, group);
        }
        leading->setObjectName(DiagramStyleSettings::key(setting) + QStringLiteral(".value"));
    } else {
        leading = secondaryText(row.leadingText, row.textWidth, Qt::AlignRight, group);
    }
    auto *slider = new SteppedSlider(row.minimum, row.maximum, row.step, group);
    slider->setObjectName(DiagramStyleSettings::key(setting));
    slider->setAccessibleName(label);
    slider->setMinimumWidth(120);
    auto *trailing = secondaryText(row.trailingText, row.textWidth, Qt::AlignLeft, group);
    if (row.plainValueText) {
        QFont font = trailing->font();
        font.setWeight(QFont::Normal);
        trailing->setFont(font);
        trailing->setForegroundRole(QPalette::WindowText);
        trailing->setFixedWidth(40);
    }
    layout->addWidget(leading);
    layout->addWidget(slider, 1);
    layout->addWidget(trailing);
    addRow(label, group);
    group->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    watch(setting, [this, slider, leading, setting, valueText = row.valueText] {
        const double value = m_values->value(setting).toDouble();
        slider->setSteppedValue(value);
        if (valueText)
            leading->setText(valueText(value));
    });
    connect(slider, &SteppedSlider::steppedValueChanged, this,
            [this, setting](double value) { m_values->setValue(setting, value); });
}

void SettingsRowsView::addMenuRow(const QString &label, StyleSetting setting, const QList<QPair<QString, int>> &items)
{
    auto *menu = new QComboBox;
    menu->setObjectName(DiagramStyleSettings::key(setting));
    menu->setAccessibleName(label);
    for (const auto &[text, value] : items)
        menu->addItem(text, value);
    menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    addRow(label, menu);
    watch(setting, [this, menu, setting] {
        const QSignalBlocker blocker(menu);
        menu->setCurrentIndex(menu->findData(m_values->value(setting).toInt()));
    });
    connect(menu, &QComboBox::currentIndexChanged, this, [this, menu, setting](int index) {
        if (index >= 0)
            m_values->setValue(setting, menu->itemData(index).toInt());
    });
}

void SettingsRowsView::addCheckboxRow(const QString &title, StyleSetting setting)
{
    auto *box = new QCheckBox(title);
    box->setObjectName(DiagramStyleSettings::key(setting));
    addRow(QString(), box);
    watch(setting, [this, box, setting] {
        const QSignalBlocker blocker(box);
        box->setChecked(m_values->value(setting).toBool());
    });
    connect(box, &QCheckBox::toggled, this, [this, setting](bool on) { m_values->setValue(setting, on); });
}

void SettingsRowsView::addRadioRow(const QString &label, StyleSetting setting, const QList<QPair<QString, int>> &items)
{
    auto *column = new QWidget;
    column->setObjectName(DiagramStyleSettings::key(setting));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *group = new QButtonGroup(column);
    for (const auto &[text, value] : items) {
        auto *button = new QRadioButton(text, column);
        group->addButton(button, value);
        layout->addWidget(button);
    }
    addRow(label, column, Qt::AlignTop);
    watch(setting, [this, group, setting] {
        const QSignalBlocker blocker(group);
        if (QAbstractButton *button = group->button(m_values->value(setting).toInt()))
            button->setChecked(true);
    });
    connect(group, &QButtonGroup::idClicked, this, [this, setting](int id) { m_values->setValue(setting, id); });
}

void SettingsRowsView::addDivider()
{
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    m_rows->addSpacing(8);
    m_rows->addWidget(line);
    m_rows->addSpacing(8);
}

void SettingsRowsView::finishRows()
{
    // The label column is `labelWidth` wide, or as wide as its longest title in this font.
    int width = m_labelWidth;
    for (QLabel *title : m_titles)
        width = qMax(width, title->sizeHint().width());
    for (QLabel *title : m_titles)
        title->setFixedWidth(width);
    m_rows->addStretch(1);
}

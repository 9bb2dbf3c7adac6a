#include "DlgAssistant.h"

#include "ConfigIdentifiers.h"
#include "FileDialogs.h"
#include "Fonts.h"
#include "InitMessageHints.h"
#include "MessageBoxes.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace ConfigIdentifiers;

namespace {

QString title()
{
    return DlgAssistant::tr("配置助手");
}
// A message box lists this many of a file's problems and counts the rest.
constexpr int ListedDiagnostics = 8;

QString identText(std::uint16_t ident)
{
    return QStringLiteral("%1").arg(ident, 4, 16, QLatin1Char('0')).toUpper();
}

QString meaningOf(const QByteArray& identifier)
{
    QStringList parts;
    for (const Identifier& part : Decode(identifier).identifiers)
        parts << Describe(part);
    return parts.join(DlgAssistant::tr("；", "between the meanings of one module's identifiers"));
}

} // namespace

DlgAssistant::DlgAssistant(const AssistantSettings& start, QWidget* parent)
    : QDialog(parent)
    , m_settings(start)
{
    setObjectName(QStringLiteral("DlgAssistant"));
    setWindowTitle(title());
    setFont(SongFont(9));
    buildLayout();

    m_station->setValue(start.stationAddress);
    m_ident->setText(identText(start.identNumber));
    m_gsdPath->setText(start.gsdFile);
    if (!start.gsdFile.isEmpty() && QFileInfo::exists(start.gsdFile)) {
        const GsdFile file = LoadGsd(start.gsdFile);
        if (file.isGsd) {
            m_gsd = file;
            m_gsdModules->clear();
            for (const GsdModule& module : std::as_const(m_gsd.modules))
                m_gsdModules->addItem(QStringLiteral("%1    %2").arg(module.name, HexBytes(module.identifier)));
            m_gsdDevice->setText(QStringLiteral("%1 %2").arg(m_gsd.vendorName, m_gsd.modelName));
        } else {
            // A remembered file (from a profile) that is no longer usable: said in
            // place, without a box before the window is even shown.
            m_gsdDevice->setText(GsdMessage(start.gsdFile, file.diagnostics.value(0)));
        }
    }
    showModules(0);
    showStationHint();
    showCustomPreview();
}

AssistantSettings& DlgAssistant::remembered()
{
    static AssistantSettings settings;
    return settings;
}

void DlgAssistant::buildLayout()
{
    auto* layout = new QVBoxLayout(this);

    // Station and ident number.
    auto* station = new QGridLayout;
    m_station = new QSpinBox;
    m_station->setObjectName(QStringLiteral("spnStation"));
    m_station->setRange(0, 255);
    m_station->setAccessibleName(tr("站号 (十进制)"));
    m_stationHint = new QLabel;
    m_stationHint->setObjectName(QStringLiteral("lblStationHint"));
    m_ident = new QLineEdit;
    m_ident->setObjectName(QStringLiteral("txtIdent"));
    m_ident->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,4}")), m_ident));
    m_ident->setAccessibleName(tr("ID号 (十六进制)"));
    m_ident->setMaximumWidth(80);
    m_identHint = new QLabel;
    m_identHint->setObjectName(QStringLiteral("lblIdentHint"));
    station->addWidget(new QLabel(tr("站号 (十进制):")), 0, 0);
    station->addWidget(m_station, 0, 1);
    station->addWidget(m_stationHint, 0, 2);
    station->addWidget(new QLabel(tr("ID号 (十六进制):")), 1, 0);
    station->addWidget(m_ident, 1, 1);
    station->addWidget(m_identHint, 1, 2);
    station->setColumnStretch(2, 1);
    layout->addLayout(station);
    connect(m_station, &QSpinBox::valueChanged, this, &DlgAssistant::showStationHint);
    connect(m_ident, &QLineEdit::textChanged, this, &DlgAssistant::showStationHint);

    // The device's GSD file and its modules.
    auto* gsdBox = new QGroupBox(tr("GSD 文件的模块"));
    auto* gsd = new QVBoxLayout(gsdBox);
    auto* gsdRow = new QHBoxLayout;
    m_gsdPath = new QLineEdit;
    m_gsdPath->setObjectName(QStringLiteral("txtGsdFile"));
    m_gsdPath->setReadOnly(true);
    m_gsdPath->setAccessibleName(tr("GSD 文件"));
    auto* open = new QPushButton(tr("打开 GSD(&O)…"));
    open->setObjectName(QStringLiteral("OpenGsdButton"));
    open->setAutoDefault(false);
    connect(open, &QPushButton::clicked, this, &DlgAssistant::openGsdClicked);
    gsdRow->addWidget(m_gsdPath, 1);
    gsdRow->addWidget(open);
    gsd->addLayout(gsdRow);
    m_gsdDevice = new QLabel;
    m_gsdDevice->setObjectName(QStringLiteral("lblGsdDevice"));
    gsd->addWidget(m_gsdDevice);
    m_gsdModules = new QListWidget;
    m_gsdModules->setObjectName(QStringLiteral("lstGsdModules"));
    m_gsdModules->setAccessibleName(tr("GSD 文件的模块"));
    connect(m_gsdModules, &QListWidget::itemDoubleClicked, this, &DlgAssistant::addGsdModuleClicked);
    gsd->addWidget(m_gsdModules, 1);
    auto* addGsd = new QPushButton(tr("加入所选模块(&A)"));
    addGsd->setObjectName(QStringLiteral("AddGsdModuleButton"));
    addGsd->setAutoDefault(false);
    connect(addGsd, &QPushButton::clicked, this, &DlgAssistant::addGsdModuleClicked);
    gsd->addWidget(addGsd);

    // A module given by its parts.
    auto* customBox = new QGroupBox(tr("自定义模块"));
    auto* custom = new QGridLayout(customBox);
    auto addCombo = [this](const char* name, const QString& accessible, const QStringList& items) {
        auto* combo = new QComboBox;
        combo->setObjectName(QLatin1String(name));
        combo->setAccessibleName(accessible);
        combo->addItems(items);
        connect(combo, &QComboBox::currentIndexChanged, this, &DlgAssistant::showCustomPreview);
        return combo;
    };
    m_format = addCombo("cmbFormat", tr("格式"),
        { tr("通用格式 (1 字节, 长度 1–16)"), tr("特殊格式 (带长度字节, 长度 1–64)") });
    m_direction = addCombo("cmbDirection", tr("方向"), { tr("输入"), tr("输出"), tr("输入输出") });
    m_unit = addCombo("cmbUnit", tr("单位"), { tr("字节"), tr("字") });
    m_consistency = addCombo("cmbConsistency", tr("一致性"), { tr("按字节或字一致"), tr("整体一致") });
    m_length = new QSpinBox;
    m_length->setObjectName(QStringLiteral("spnLength"));
    m_length->setAccessibleName(tr("长度"));
    m_length->setRange(1, 16);
    connect(m_length, &QSpinBox::valueChanged, this, &DlgAssistant::showCustomPreview);
    m_customPreview = new QLabel;
    m_customPreview->setObjectName(QStringLiteral("lblCustomPreview"));
    auto* addCustom = new QPushButton(tr("加入自定义模块(&D)"));
    addCustom->setObjectName(QStringLiteral("AddCustomModuleButton"));
    addCustom->setAutoDefault(false);
    connect(addCustom, &QPushButton::clicked, this, &DlgAssistant::addCustomModuleClicked);
    custom->addWidget(new QLabel(tr("格式:")), 0, 0);
    custom->addWidget(m_format, 0, 1, 1, 3);
    custom->addWidget(new QLabel(tr("方向:")), 1, 0);
    custom->addWidget(m_direction, 1, 1);
    custom->addWidget(new QLabel(tr("长度:")), 1, 2);
    custom->addWidget(m_length, 1, 3);
    custom->addWidget(new QLabel(tr("单位:")), 2, 0);
    custom->addWidget(m_unit, 2, 1);
    custom->addWidget(new QLabel(tr("一致性:")), 2, 2);
    custom->addWidget(m_consistency, 2, 3);
    custom->addWidget(m_customPreview, 3, 0, 1, 4);
    custom->addWidget(addCustom, 4, 0, 1, 4);

    auto* left = new QVBoxLayout;
    left->addWidget(gsdBox, 1);
    left->addWidget(customBox);

    // The configuration being built.
    auto* modulesBox = new QGroupBox(tr("I/O 配置 (按顺序写入配置字段)"));
    auto* modules = new QVBoxLayout(modulesBox);
    m_modules = new QTreeWidget;
    m_modules->setObjectName(QStringLiteral("treModules"));
    m_modules->setAccessibleName(tr("配置模块"));
    m_modules->setRootIsDecorated(false);
    m_modules->setHeaderLabels({ tr("模块"), tr("标识字节"), tr("含义") });
    m_modules->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    modules->addWidget(m_modules, 1);
    auto* moveRow = new QHBoxLayout;
    auto addButton = [this, moveRow](const char* name, const QString& caption, void (DlgAssistant::*slot)()) {
        auto* button = new QPushButton(caption);
        button->setObjectName(QLatin1String(name));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, slot);
        moveRow->addWidget(button);
    };
    addButton("MoveUpButton", tr("上移(&U)"), &DlgAssistant::moveUpClicked);
    addButton("MoveDownButton", tr("下移(&N)"), &DlgAssistant::moveDownClicked);
    addButton("RemoveButton", tr("删除(&R)"), &DlgAssistant::removeClicked);
    moveRow->addStretch(1);
    modules->addLayout(moveRow);
    m_bytes = new QLabel;
    m_bytes->setObjectName(QStringLiteral("lblBytes"));
    m_bytes->setWordWrap(true);
    m_bytes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_totals = new QLabel;
    m_totals->setObjectName(QStringLiteral("lblTotals"));
    m_problem = new QLabel;
    m_problem->setObjectName(QStringLiteral("lblProblem"));
    m_problem->setWordWrap(true);
    QPalette red = m_problem->palette();
    red.setColor(QPalette::WindowText, QColor(200, 0, 0));
    m_problem->setPalette(red);
    modules->addWidget(m_bytes);
    modules->addWidget(m_totals);
    modules->addWidget(m_problem);

    auto* middle = new QHBoxLayout;
    middle->addLayout(left, 2);
    middle->addWidget(modulesBox, 3);
    layout->addLayout(middle, 1);

    auto* buttons = new QHBoxLayout;
    auto* note = new QLabel(
        tr("应用后数值填入初始化窗口的字段，仍需按“数据确认”；在此之前发送报文仍发送上次确认的报文。"));
    note->setObjectName(QStringLiteral("lblApplyNote"));
    buttons->addWidget(note, 1);
    m_apply = new QPushButton(tr("应用"));
    m_apply->setObjectName(QStringLiteral("ApplyButton"));
    m_apply->setDefault(true);
    connect(m_apply, &QPushButton::clicked, this, &DlgAssistant::applyClicked);
    auto* cancel = new QPushButton(tr("取消"));
    cancel->setObjectName(QStringLiteral("CancelButton"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_apply);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    resize(860, 560);
}

AssistantSettings DlgAssistant::settings() const
{
    AssistantSettings settings = m_settings;
    settings.stationAddress = static_cast<std::uint8_t>(m_station->value());
    settings.identNumber = static_cast<std::uint16_t>(m_ident->text().toUInt(nullptr, 16));
    return settings;
}

bool DlgAssistant::loadGsd(const QString& path)
{
    const GsdFile file = LoadGsd(path);
    QStringList problems;
    for (const GsdDiagnostic& diagnostic : file.diagnostics) {
        if (problems.size() == ListedDiagnostics) {
            problems << tr("…另有 %1 处").arg(file.diagnostics.size() - ListedDiagnostics);
            break;
        }
        problems << GsdMessage(path, diagnostic);
    }
    const bool usable = file.isGsd;
    if (!problems.isEmpty()) {
        const QString listed = problems.join(QLatin1Char('\n'));
        const QString text = usable ? tr("GSD 文件中有无法读出的内容，其余模块照常列出：\n%1").arg(listed)
                                    : tr("无法使用这个文件：\n%1").arg(listed);
        MessageBoxes::show({ this, usable ? MessageBoxes::Icon::Warning : MessageBoxes::Icon::Critical,
            title(), text, MessageBoxes::Buttons::Ok });
    }
    if (!usable)
        return false;

    m_gsd = file;
    m_settings.gsdFile = path;
    m_gsdPath->setText(path);
    m_gsdDevice->setText(QStringLiteral("%1 %2").arg(file.vendorName, file.modelName).trimmed());
    m_gsdModules->clear();
    for (const GsdModule& module : file.modules)
        m_gsdModules->addItem(QStringLiteral("%1    %2").arg(module.name, HexBytes(module.identifier)));
    if (m_gsdModules->count() > 0)
        m_gsdModules->setCurrentRow(0);
    // The device's ident number is the one the bridge must answer with.
    if (file.identNumber)
        m_ident->setText(identText(*file.identNumber));
    return true;
}

void DlgAssistant::openGsdClicked()
{
    const QString folder = m_settings.gsdFile.isEmpty() ? QString() : QFileInfo(m_settings.gsdFile).absolutePath();
    const QString path = FileDialogs::ask({ this, FileDialogs::Mode::Open, tr("打开 GSD 文件"), folder,
        tr("GSD 文件 (*.gsd *.gse *.gsg *.gsi *.gsf *.gsp *.gss *.gsz *.GSD);;所有文件 (*)"), QString() });
    if (!path.isEmpty())
        loadGsd(path);
}

bool DlgAssistant::addModule(const AssistantModule& module)
{
    const int bytes = int(m_settings.configuration().size() + module.identifier.size());
    if (bytes > ConfigAssistant::MaxConfigurationBytes) {
        refuse(ConfigAssistant::TooLongText(bytes));
        return false;
    }
    const int row = m_modules->currentIndex().isValid() ? m_modules->currentIndex().row() + 1 : int(m_settings.modules.size());
    m_settings.modules.insert(row, module);
    showModules(row);
    return true;
}

void DlgAssistant::addGsdModuleClicked()
{
    const int row = m_gsdModules->currentRow();
    if (row < 0 || row >= m_gsd.modules.size())
        return;
    const GsdModule& module = m_gsd.modules.at(row);
    addModule({module.name, module.identifier});
}

AssistantModule DlgAssistant::customModule() const
{
    const auto direction = Direction(m_direction->currentIndex() + 1);
    const IoLength length{m_length->value(), m_unit->currentIndex() == 1 ? Unit::Word : Unit::Byte,
                          m_consistency->currentIndex() == 1 ? Consistency::WholeLength : Consistency::ByteOrWord};
    const QByteArray identifier = m_format->currentIndex() == 1
                                      ? SpecialIdentifier(direction, length)
                                      : QByteArray(1, char(GeneralIdentifier(direction, length.count, length.unit,
                                                                             length.consistency)));
    const QString name = length.consistency == Consistency::WholeLength
        ? tr("%1 %2，整体一致").arg(DirectionText(direction), LengthText(length))
        : QStringLiteral("%1 %2").arg(DirectionText(direction), LengthText(length));
    return {name, identifier};
}

void DlgAssistant::addCustomModuleClicked()
{
    addModule(customModule());
}

void DlgAssistant::showCustomPreview()
{
    m_length->setMaximum(m_format->currentIndex() == 1 ? 64 : 16);
    const AssistantModule module = customModule();
    m_customPreview->setText(tr("标识字节: %1").arg(HexBytes(module.identifier)));
}

void DlgAssistant::removeClicked()
{
    const int row = m_modules->currentIndex().row();
    if (row < 0 || row >= m_settings.modules.size())
        return;
    m_settings.modules.removeAt(row);
    showModules(std::min(row, int(m_settings.modules.size()) - 1));
}

void DlgAssistant::moveUpClicked()
{
    const int row = m_modules->currentIndex().row();
    if (row <= 0 || row >= m_settings.modules.size())
        return;
    m_settings.modules.swapItemsAt(row, row - 1);
    showModules(row - 1);
}

void DlgAssistant::moveDownClicked()
{
    const int row = m_modules->currentIndex().row();
    if (row < 0 || row + 1 >= m_settings.modules.size())
        return;
    m_settings.modules.swapItemsAt(row, row + 1);
    showModules(row + 1);
}

void DlgAssistant::showModules(int select)
{
    m_modules->clear();
    for (const AssistantModule& module : std::as_const(m_settings.modules)) {
        auto* item = new QTreeWidgetItem(m_modules, {module.name, HexBytes(module.identifier), meaningOf(module.identifier)});
        item->setToolTip(2, item->text(2));
    }
    if (select >= 0 && select < m_modules->topLevelItemCount())
        m_modules->setCurrentItem(m_modules->topLevelItem(select));
    showSummary();
}

void DlgAssistant::showSummary()
{
    const QByteArray configuration = m_settings.configuration();
    const Decoding decoding = Decode(configuration);
    m_bytes->setText(
        tr("写入: CFG_LEN = %1，配置字节: %2")
            .arg(QStringLiteral("%1").arg(configuration.size(), 2, 16, QLatin1Char('0')).toUpper(),
                configuration.isEmpty() ? tr("(无)") : HexBytes(configuration)));
    m_totals->setText(tr("合计: 输入 %1 字节 (SD_in_len 一侧)，输出 %2 字节 (SD_out_len 一侧)")
                          .arg(decoding.inputBytes)
                          .arg(decoding.outputBytes));
    QStringList problems;
    if (configuration.size() > ConfigAssistant::MaxConfigurationBytes)
        problems << ConfigAssistant::TooLongText(int(configuration.size()));
    if (decoding.cutOff())
        problems << tr("最后一个标识缺少长度字节或厂商数据。");
    m_problem->setText(problems.join(QLatin1Char('\n')));
}

void DlgAssistant::showStationHint()
{
    const int address = m_station->value();
    const QString hex = QStringLiteral("%1").arg(address, 2, 16, QLatin1Char('0')).toUpper();
    QString hint = QStringLiteral("= %1H").arg(hex);
    if (address == InitMessageHints::DefaultStationAddress)
        hint = tr("= %1H，126 是出厂默认地址").arg(hex);
    else if (address == InitMessageHints::BroadcastAddress)
        hint = tr("= %1H，127 是广播地址").arg(hex);
    else if (address > InitMessageHints::MaxStationAddress)
        hint = tr("= %1H，超出从站地址 0–125").arg(hex);
    m_stationHint->setText(hint);
    const unsigned ident = m_ident->text().toUInt(nullptr, 16);
    m_identHint->setText(tr("= %1 (十进制)").arg(ident));
}

void DlgAssistant::refuse(const QString& text)
{
    MessageBoxes::show({ this, MessageBoxes::Icon::Warning, title(), text, MessageBoxes::Buttons::Ok });
}

void DlgAssistant::applyClicked()
{
    const int bytes = int(m_settings.configuration().size());
    if (bytes > ConfigAssistant::MaxConfigurationBytes) {
        refuse(ConfigAssistant::TooLongText(bytes));
        return;
    }
    remembered() = settings();
    accept();
}

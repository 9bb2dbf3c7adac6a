#pragma once

#include "AssistantSettings.h"
#include "GsdFile.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTreeWidget;

// 配置助手: the station address, the ident number and the I/O configuration
// built as a list of modules, picked from a device's GSD file or given by
// direction, length, unit and consistency. It shows the bytes it will write
// and the totals, and refuses a configuration longer than the message's twenty
// configuration fields. Accepted, settings() is what to write; the dialog
// itself writes nothing anywhere.
class DlgAssistant : public QDialog
{
    Q_OBJECT

public:
    explicit DlgAssistant(const AssistantSettings& start, QWidget* parent = nullptr);

    AssistantSettings settings() const;

    // What the assistant last built in this process: its module names and GSD
    // file are offered again next time, and a profile keeps them.
    static AssistantSettings& remembered();

    // Adds a module given by its parts; false (and a message) when the
    // configuration would no longer fit.
    bool addModule(const AssistantModule& module);

public slots:
    // Reads a GSD file and lists its modules; what cannot be read is reported
    // with the file and line. False when nothing usable came of it.
    bool loadGsd(const QString& path);
    void openGsdClicked();
    void addGsdModuleClicked();
    void addCustomModuleClicked();
    void removeClicked();
    void moveUpClicked();
    void moveDownClicked();
    void applyClicked();

private:
    void buildLayout();
    void showModules(int select);
    void showSummary();
    void showStationHint();
    void showCustomPreview();
    AssistantModule customModule() const;
    void refuse(const QString& text);

    AssistantSettings m_settings;
    GsdFile m_gsd;

    QSpinBox* m_station = nullptr;
    QLabel* m_stationHint = nullptr;
    QLineEdit* m_ident = nullptr;
    QLabel* m_identHint = nullptr;
    QLineEdit* m_gsdPath = nullptr;
    QLabel* m_gsdDevice = nullptr;
    QListWidget* m_gsdModules = nullptr;
    QComboBox* m_direction = nullptr;
    QSpinBox* m_length = nullptr;
    QComboBox* m_unit = nullptr;
    QComboBox* m_consistency = nullptr;
    QComboBox* m_format = nullptr;
    QLabel* m_customPreview = nullptr;
    QTreeWidget* m_modules = nullptr;
    QLabel* m_bytes = nullptr;
    QLabel* m_totals = nullptr;
    QLabel* m_problem = nullptr;
    QPushButton* m_apply = nullptr;
};

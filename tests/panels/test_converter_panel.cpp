/*
 * Drives the converter panel (VImportWidgetX) through its buttons and combo boxes, and checks what
 * it accepts, refuses, shows and writes. It covers own print files and zip archives, layer-height
 * and frame checks, model choice by file extension, the parameter block sent to the export thread,
 * re-save naming, hostile inputs, the done-report boxes, the Chinese texts, and the main window's
 * busy state, Cancel and SIGTERM. The ConverterPanel fixture points the config folder at a
 * temporary directory before the recipe editor reads its ini, then builds the panel. It routes
 * every FileChooser dialog to recorded answers and starts the export thread on signal_ExportData.
 * ModalAnswers collects the message boxes shown while it lives. The byte helpers write print-file
 * heads and whole files, and ArchiveMembers lists feed WriteZipArchive.
 */
#include "FileChooser.h"
#include "frmDeviceInterfaceSettings.h"
#include "printfile/ExportThread.h"
#include "event_wait.h"
#include "printfile/printermodels.h"
#include "VEditRecipeWidget.h"
#include "VImportWidgetX.h"
#include "VSLGLView.h"
#include "Vexmor.h"
#include "archive_builder.h"
#include "hostile_sources.h"
#include "memory_in_use.h"
#include "modal_answer.h"
#include "notices.h"
#include "terminationsignals.h"
#include "translators.h"
#include "vxs_reader.h"

#include <QComboBox>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The head of an own print file as Import reads it (magic, words, count,
// parameters, layer count); `cut` keeps only that many bytes.
QByteArray vxsHead(float thickness, const char* magic = "Vexmor3D", qint32 count = 34, int cut = -1)
{
    // The bytes are an 8-byte magic, five little-endian 32-bit words (the last is the parameter
    // count), 34 floats with element 4 as the thickness and 1.0 elsewhere, and a layer count of 3.
    // That is 8 + 20 + 136 + 4 = 168 bytes with no layer data after them. A cut of 20 keeps the
    // magic and three words only, which is the "short.vxs" case.
    QByteArray b;
    QDataStream out(&b, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // Without single precision, QDataStream writes each float as an 8-byte double, and the
    // 34-element block would no longer be 4 bytes an element.
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    // writeRawData copies exactly 8 bytes with no length prefix and no terminator, so the magic
    // must be 8 characters. "Vexmor3D" and "Vexmor2D" both are.
    out.writeRawData(magic, 8);
    // The fifth word is the parameter count. Passing 33 here gives a head that Import refuses as
    // an unknown format.
    for (qint32 v : {1, 1, 10, 0, count})
        out << v;
    for (int i = 0; i < 34; ++i)
        out << (i == 4 ? thickness : 1.0f);
    out << qint32(3);
    return cut < 0 ? b : b.left(cut);
}

// A whole own print file: header with frame `w` x `h`, no preview, and
// `layers` layers of `pixels` pixels each, the first white, the rest black
// (4 bits, digits of 4 bits).
QByteArray vxsFile(float thickness, float w, float h, int layers, quint64 pixels)
{
    QByteArray b;
    QDataStream out(&b, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    // The head has the same layout as vxsHead, but elements 2 and 3 take the frame w and h. The
    // re-save test reads them back at byte 28 + 2 * 4.
    out.writeRawData("Vexmor3D", 8);
    for (qint32 v : {1, 1, 10, 0, 34})
        out << v;
    for (int i = 0; i < 34; ++i)
        out << (i == 2 ? w : i == 3 ? h : i == 4 ? thickness : 1.0f);
    // The layer count is followed by three more words; the helper's comment above gives 4 as the
    // digit width in bits, and the zeros leave out the preview.
    out << qint32(layers) << qint32(4) << qint32(0) << qint32(0);
    QByteArray code;
    // Writes pixels - 1 as base-16 digits, one per byte, most significant first. For 480 * 854 =
    // 409920 pixels, n = 409919 = 0x6413F, giving the bytes 06 04 01 03 0F. For one pixel, n is 0
    // and no digit is written.
    for (quint64 n = pixels - 1; n; n >>= 4)
        code.prepend(char(n & 0xF));
    // A leading 0xF1 byte goes before the digits. Every layer gets this same code.
    code.prepend(char(0xF1));
    for (int i = 0; i < layers; ++i) {
        // Each layer is stored as its byte length followed by its code bytes.
        out << qint32(code.size());
        out.writeRawData(code.constData(), code.size());
    }
    return b;
}

// Returns true only when the file opened and every byte was written. An empty array makes an empty
// file, which is why the test tables skip null arrays instead of writing them.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// An unreadable file and an empty file both give an empty array. Callers that compare contents
// cannot tell the two apart.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A header on the "Pellar10" check row, as such a printer's slicer writes it.
QByteArray pellar10Header(const QString& layerHeight, int layers)
{
    // The header states the Pellar10 frame: 55.44 x 98.637 x 140 mm at 960 x 1708 pixels. The
    // archive tests expect the panel to quote these numbers when it refuses a frame.
    QString h = ";fileName:part\n;machineX:55.44\n;machineY:98.637\n;machineZ:140\n"
                ";resolutionX:960\n;resolutionY:1708\n";
    // A null layerHeight leaves the key out entirely (the "nokey" case). An empty but non-null
    // string would still write the key with no value.
    if (!layerHeight.isNull())
        h += ";layerHeight:" + layerHeight + "\n";
    return (h + QString(";totalLayer:%1\nG21\nG90\n").arg(layers)).toLatin1();
}

// The archive holds run.gcode with a 0.05 mm header, a 64 x 48 preview.png, and the numbered layer
// PNGs at the Pellar10 resolution.
ArchiveMembers pellar10Archive(int layers, int missingLayer = 0)
{
    ArchiveMembers members{{"run.gcode", pellar10Header("0.05", layers)}};
    QImage preview(64, 48, QImage::Format_RGB32);
    preview.fill(QColor(40, 80, 160));
    members.append({"preview.png", PngBytes(preview)});
    // Layers are numbered from 1, so the default missingLayer of 0 skips none. For example, (3, 2)
    // writes 1.png and 3.png only, which is gap.zip in the main-window test.
    for (int i = 1; i <= layers; ++i)
        if (i != missingLayer)
            members.append({QString::number(i) + ".png", PngBytes(PatternLayer(960, 1708, i))});
    return members;
}

// One recorded file-dialog call: its caption, its start path and its filter string.
struct Dialog { QString caption, start, filter; };

class ConverterPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The temporary folder must exist before it becomes the config folder. Every recipe and
        // settings file the editor reads or writes then lands in it.
        ASSERT_TRUE(dir.isValid());
        qputenv("VEXMOR_CONFIG_DIR", dir.path().toUtf8());
        // The machine is set before readIniFileX so that the recipes read are those of Pellar10.
        editor.setMachine("Pellar10");
        editor.readIniFileX();
        // Copies the first recipe under the name "mine" and makes it editable, so the list has one
        // entry that Delete accepts. RecipesAndMachine counts 11 entries with this copy.
        RecipePara mine = editor.m_listRecipe[0];
        mine.name = "mine";
        mine.editable = true;
        editor.m_listRecipe.append(mine);
        // Saves are proposed under dir/out. ArchiveMustFitTheModelsCheckRow expects the save
        // dialog to start at dir/out/p30.
        view.SetSaveFilePath(dir.path() + "/out");
        panel = std::make_unique<VImportWidgetX>(&view, &editor, config);
        editor.setPanels(nullptr, panel.get());
        panel->setMachine("Pellar10");
        // Each chooser records its arguments and returns the answer set beforehand. An empty
        // answer stands for a cancelled dialog.
        FileChooser::setOpenChooser([this](QWidget*, const QString& c, const QString& s, const QString& f) {
            opened.append({c, s, f});
            return openAnswer;
        });
        FileChooser::setSaveChooser([this](QWidget*, const QString& c, const QString& s, const QString& f) {
            saved.append({c, s, f});
            return saveAnswer;
        });
        // As the main window does on the panel's request.
        QObject::connect(panel.get(), &VImportWidgetX::signal_ExportData,
                         [this] { panel->m_pExportThread->start(QThread::HighPriority); });
    }
    void TearDown() override
    {
        // The choosers capture this fixture, so they are cleared before it goes. After that, no
        // later test can reach its fields.
        FileChooser::setOpenChooser({});
        FileChooser::setSaveChooser({});
        // The panel is destroyed while the editor and view it was given still exist, and before
        // the config variable is removed.
        panel.reset();
        qunsetenv("VEXMOR_CONFIG_DIR");
    }
    // Looks up a child of the panel by object name, as named in the panel's form.
    template <class T> T* w(const char* name) { return panel->findChild<T*>(name); }
    QString label(const char* name) { return w<QLabel>(name)->text(); }
    bool saveEnabled() { return w<QPushButton>("btn_Save")->isEnabled(); }
    void source(const char* entry) { w<QComboBox>("comboBox_Source")->setCurrentText(entry); }
    QString machine() { return w<QComboBox>("comboBox_Machine")->currentText(); }
    QString path(const QString& name) { return dir.path() + "/" + name; }

    // Clicks a button with `file` as the dialog's answer; the boxes it showed.
    QStringList click(const char* button, const QString& file = QString())
    {
        // Both answers are set, so the file reaches whichever dialog the button opens.
        openAnswer = saveAnswer = file;
        // ModalAnswers is created before the click, so every box shown during the click is
        // captured. None of its answers are preset.
        ModalAnswers modal;
        QTest::mouseClick(w<QPushButton>(button), Qt::LeftButton);
        return modal.texts;
    }
    QStringList import(const QString& file) { return click("btn_Import", file); }
    // Imports `good` then `name`: a box refuses the file and disables Save.
    void expectImport(const QString& good, const char* name, const QString& box, const char* shown)
    {
        // Tags any failure inside this helper with the file name being imported.
        SCOPED_TRACE(name);
        // A good import first enables Save and fills the labels. This shows that a refused file
        // clears what an accepted one left behind.
        ASSERT_TRUE(import(good).isEmpty());
        ASSERT_TRUE(saveEnabled());
        const QStringList texts = import(path(name));
        if (box.isEmpty()) {
            EXPECT_TRUE(texts.isEmpty()) << texts.join('|').toStdString();
        } else {
            ASSERT_EQ(texts.size(), 1);
            EXPECT_EQ(texts[0].section('\n', 0, 0), box);
            // The box text's first line is the refusal and the rest is its reason. For example, a
            // text of "File error: unknown format!\nthe archive holds no \"run.gcode\"" gives that
            // second line as lastWhy.
            lastWhy = texts[0].section('\n', 1);
            // A file of no known format says why.
            if (box == "File error: unknown format!") {
                EXPECT_FALSE(lastWhy.isEmpty());
            }
        }
        // Save is enabled exactly when the file was accepted.
        EXPECT_EQ(saveEnabled(), box.isEmpty());
        EXPECT_EQ(label("Label_LayerThick"), shown);
        // The file-name label shows the bare file name after an accepted import and is empty after
        // a refusal.
        EXPECT_EQ(label("Label_FileName"), box.isEmpty() ? QString(name) : QString());
    }

    QTemporaryDir dir;
    VEditRecipeWidget editor;
    DLP::SliceBuildConfig config;
    VSLGLView view;
    std::unique_ptr<VImportWidgetX> panel;
    QString openAnswer, saveAnswer;
    QList<Dialog> opened, saved;
    // ImportArchiveChecks reads this after expectImport to check the reason given for a refused
    // archive.
    QString lastWhy; // the reason under the last refused import's text
};

TEST_F(ConverterPanel, RecipesAndMachine)
{
    // No file has been imported yet, so Save is off.
    EXPECT_FALSE(saveEnabled());
    auto* recipes = w<QComboBox>("comboBox_Recipe");
    auto* del = w<QPushButton>("DeleteButton");
    // Delete is enabled only while an editable recipe is selected. The recipes read from the ini
    // are not editable; "mine" is.
    EXPECT_FALSE(del->isEnabled());
    recipes->setCurrentText("mine");
    EXPECT_TRUE(del->isEnabled());
    {
        // Answering No to the confirmation must keep the recipe. The box must also offer No as its
        // default button.
        ModalAnswers modal({QMessageBox::No});
        QTest::mouseClick(del, Qt::LeftButton);
        EXPECT_EQ(modal.texts, QStringList{"Delete Recipe mine?"});
        EXPECT_EQ(modal.defaults.value(0), QMessageBox::No);
    }
    EXPECT_EQ(editor.m_listRecipe.size(), 11);
    EXPECT_NE(recipes->findText("mine"), -1);

    // A model in the list is selected and the machine combo is greyed.
    panel->setMachine("Pellar4Kmono");
    EXPECT_EQ(machine(), "Pellar4Kmono");
    EXPECT_FALSE(w<QComboBox>("comboBox_Machine")->isEnabled());
    // An unknown model name is still stored in m_strMachine, but the combo keeps showing the
    // previous model.
    panel->setMachine("R20"); // not in the list: the item stays
    EXPECT_EQ(machine(), "Pellar4Kmono");
    EXPECT_EQ(panel->m_strMachine, "R20");

    // A model without recipes shows none, not a stale one.
    editor.m_listRecipe.clear();
    // With no recipes, loadRecipe empties the combo and every parameter field, instead of leaving
    // the last recipe's values in place.
    panel->loadRecipe();
    EXPECT_EQ(recipes->count(), 0);
    for (const char* field : {"edit_exposure_tm", "edit_bottom_exposure", "edit_bottom_layers", "edit_lift_dist",
                              "le_zfirstbottomspeed", "le_zdist2", "edit_lift_speed", "lEMaterialsStableTimeLow"})
        EXPECT_TRUE(w<QLineEdit>(field)->text().isEmpty()) << field;
}

TEST_F(ConverterPanel, ImportOwnFileChecksAndFailuresDisableSave)
{
    const QString good = path("good.vxs");
    ASSERT_TRUE(writeFile(good, vxsHead(0.05f)));
    // A FIFO and a folder, each named as a print file, are not regular files. Both must be refused
    // as unknown formats, like a missing file.
    ASSERT_EQ(::mkfifo(path("fifo.vxs").toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.vxs"));
    const QString unknown = "File error: unknown format!", thick = "Wrong layer thickness!";
    // Bytes null: not written; box empty: accepted.
    const struct { const char* name; QByteArray bytes; QString box; const char* shown; } cases[] = {
        {"t10.vxs", vxsHead(0.01f), {}, "10 um"},
        {"t100.vxs", vxsHead(0.1f), {}, "100 um"},
        {"t5.vxs", vxsHead(0.005f), thick, ""},
        {"t101.vxs", vxsHead(0.101f), thick, ""},
        // Judged as it stands, not cut to whole micrometres first.
        {"t1009.vxs", vxsHead(0.1009f), thick, ""},
        {"t00999.vxs", vxsHead(0.00999f), thick, ""},
        {"t0505.vxs", vxsHead(0.0505f), {}, "50.5 um"},
        {"nan.vxs", vxsHead(std::numeric_limits<float>::quiet_NaN()), thick, ""},
        {"magic.vxs", vxsHead(0.05f, "Vexmor2D"), unknown, ""},
        {"count33.vxs", vxsHead(0.05f, "Vexmor3D", 33), unknown, ""},
        {"short.vxs", vxsHead(0.05f, "Vexmor3D", 34, 20), unknown, ""},
        {"missing.vxs", QByteArray(), unknown, ""},
        {"fifo.vxs", QByteArray(), unknown, ""},
        {"folder.vxs", QByteArray(), unknown, ""},
    };
    // Cases with a null byte array are not written. They stand for a missing file or for the FIFO
    // and folder made above.
    for (const auto& c : cases) {
        ASSERT_TRUE(c.bytes.isNull() || writeFile(path(c.name), c.bytes));
        expectImport(good, c.name, c.box, c.shown);
    }
    // Each case opens two dialogs, one for the good file and one for the case itself.
    ASSERT_EQ(opened.size(), 2 * int(std::size(cases)));
    EXPECT_EQ(opened.first().caption, "Import File");
    EXPECT_EQ(opened.first().filter,
              "Vexmor3D vxs files (*.vxs *.vxs30 *.vxs120 *.vxs4k *.vxs200 *.vxs200p *.vxs300)");
    // The open dialog starts in the folder of the last file the panel accepted. Here every file is
    // in dir.
    EXPECT_EQ(opened.last().start, dir.path()); // the folder of the last good file

    // A cancelled dialog changes nothing.
    ASSERT_TRUE(import(good).isEmpty());
    // An empty answer is a cancelled dialog. The good file stays loaded, with its name shown and
    // Save enabled.
    EXPECT_TRUE(import(QString()).isEmpty());
    EXPECT_EQ(label("Label_FileName"), "good.vxs");
    EXPECT_TRUE(saveEnabled());
}

TEST_F(ConverterPanel, FileExtensionSelectsTheModel)
{
    // The extension is matched case-insensitively: ".VXS30" selects Pellar30 and ".Vxs" selects
    // Pellar10. For ".vxs300" and ".vxs200p", started on Pellar30, Pellar30 stays selected.
    const struct { const char* start; const char* file; const char* selected; } cases[] = {
        {"Pellar10", "part.VXS30", "Pellar30"},  {"Pellar10", "part.vxs120", "Pellar120"},
        {"Pellar30", "part.Vxs", "Pellar10"},    {"Pellar4Kmono", "part.vxs4k", "Pellar4K"},
        {"Pellar30", "part.vxs300", "Pellar30"}, {"Pellar30", "part.vxs200p", "Pellar30"},
    };
    for (const auto& c : cases) {
        // The model is set before each import, so each case shows what the file alone selected.
        panel->setMachine(c.start);
        ASSERT_TRUE(writeFile(path(c.file), vxsHead(0.05f)));
        EXPECT_TRUE(import(path(c.file)).isEmpty()) << c.file;
        EXPECT_EQ(machine(), c.selected) << c.file;
    }
}

TEST_F(ConverterPanel, ImportArchiveChecks)
{
    // The source combo picks the import format, and the open dialog's filter follows it.
    source("ChiTuBox zip files");
    const QString unknown = "File error: unknown format!", thick = "Wrong layer thickness!";
    // One small 8 x 8 layer image is enough, since these cases test only the header checks.
    const QByteArray png = PngBytes(PatternLayer(8, 8, 1));
    // G-code null: no "run.gcode".
    const struct { const char* name; QByteArray gcode; QString box; const char* shown; } cases[] = {
        {"h05.zip", pellar10Header("0.05", 1), {}, "50 um"},
        {"h0.zip", pellar10Header("0", 1), thick, ""},
        {"nokey.zip", pellar10Header(QString(), 1), thick, ""},
        {"abc.zip", pellar10Header("abc", 1), thick, ""},
        // A printer takes 10 to 100 um layers, whatever an archive states.
        {"h01.zip", pellar10Header("0.01", 1), {}, "10 um"},
        {"h1.zip", pellar10Header("0.1", 1), {}, "100 um"},
        {"h0009.zip", pellar10Header("0.009", 1), thick, ""},
        {"h0101.zip", pellar10Header("0.101", 1), thick, ""},
        {"h01009.zip", pellar10Header("0.1009", 1), thick, ""},
        {"h500.zip", pellar10Header("500", 1), thick, ""},
        {"nogcode.zip", QByteArray(), unknown, ""},
        {"notzip.zip", QByteArray(), unknown, ""},
    };
    // The good archive is imported before each case, so a refusal must clear its labels and turn
    // Save off.
    ASSERT_TRUE(WriteZipArchive(path("good.zip"), {{"run.gcode", pellar10Header("0.05", 1)}, {"1.png", png}}));
    for (const auto& c : cases) {
        // This file starts with the zip signature bytes "PK" but holds no archive, so opening it
        // must fail with the "cannot open the archive" reason.
        if (QString(c.name) == "notzip.zip")
            ASSERT_TRUE(writeFile(path(c.name), "PK but no archive"));
        else if (c.gcode.isNull())
            ASSERT_TRUE(WriteZipArchive(path(c.name), {{"1.png", png}}));
        else
            ASSERT_TRUE(WriteZipArchive(path(c.name), {{"run.gcode", c.gcode}, {"1.png", png}}));
        expectImport(path("good.zip"), c.name, c.box, c.shown);
        if (QString(c.name) == "nogcode.zip") {
            // An archive without the run.gcode member is refused, and its reason names the missing
            // member.
            EXPECT_EQ(lastWhy, "the archive holds no \"run.gcode\"");
        }
        if (QString(c.name) == "notzip.zip") {
            EXPECT_TRUE(lastWhy.startsWith("cannot open the archive")) << lastWhy.toStdString();
        }
    }
    EXPECT_EQ(opened.first().filter, "ChiTuBox zip files (*.zip)");

    // A new format or Close asks for a new file.
    ASSERT_TRUE(import(path("good.zip")).isEmpty());
    // Choosing another format drops the loaded file: Save turns off and both labels empty.
    source("Vexmor3D vxs files");
    EXPECT_FALSE(saveEnabled());
    EXPECT_TRUE(label("Label_FileName").isEmpty() && label("Label_LayerThick").isEmpty());
    ASSERT_TRUE(writeFile(path("p.vxs"), vxsHead(0.05f)));
    ASSERT_TRUE(import(path("p.vxs")).isEmpty());
    // The panel is shown first so that Close has something to hide. After Close, the loaded file
    // is gone just as after a format change.
    panel->show();
    QTest::mouseClick(w<QPushButton>("btn_Close"), Qt::LeftButton);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(saveEnabled());
    EXPECT_TRUE(label("Label_FileName").isEmpty() && label("Label_LayerThick").isEmpty());
}

TEST_F(ConverterPanel, ArchiveMustFitTheModelsCheckRow)
{
    // This header is the Pellar30 frame. Pellar30 and R20 accept it; the other listed models do
    // not, and a model with no entry at all passes.
    const QMap<QString, QString> header{{"machineX", "68.04"},  {"machineY", "120.96"},   {"machineZ", "170"},
                                        {"resolutionX", "1440"}, {"resolutionY", "2560"}};
    const std::pair<const char*, bool> models[] = {{"Pellar30", true},   {"R20", true},       {"Pellar120", false},
                                                   {"Pellar4K", false},  {"Pellar10", false}, {"Pellar200", false},
                                                   {"Unlisted", true}};
    for (auto [model, fits] : models)
        EXPECT_EQ(VImportWidgetX::archiveMatchesModel(header, model), fits) << model;
    auto off = header;
    // One pixel short in height is enough to fail the check.
    off["resolutionY"] = "2559";
    EXPECT_FALSE(VImportWidgetX::archiveMatchesModel(off, "Pellar30"));

    // Through Save: the check comes before the dialog.
    source("ChiTuBox zip files");
    const QByteArray gcode = ";machineX:68.04\n;machineY:120.96\n;machineZ:170\n;resolutionX:1440\n"
                             ";resolutionY:2560\n;layerHeight:0.05\n;totalLayer:1\nG21\n";
    ASSERT_TRUE(WriteZipArchive(path("p30.zip"), {{"run.gcode", gcode}}));
    ASSERT_TRUE(import(path("p30.zip")).isEmpty());
    // The spy shows whether any conversion was requested through the panel.
    QSignalSpy job(panel.get(), &VImportWidgetX::signal_ExportData);
    panel->setMachine("Pellar120");
    // The frame check runs before the save dialog: the box appears and no dialog is recorded.
    EXPECT_EQ(click("btn_Save", QString()), QStringList{"Image setting does not match!"});
    EXPECT_TRUE(saved.isEmpty());
    panel->setMachine("Pellar30");
    // With Pellar30 the check passes, the dialog opens and is cancelled, and the export thread is
    // given neither a type nor a path.
    EXPECT_TRUE(click("btn_Save", QString()).isEmpty()); // cancelled dialog
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].caption, "Import File");
    // The proposed path is the out folder plus the archive's base name. A re-saved own file gets
    // "_new" instead (see part_new in the main-window test).
    EXPECT_EQ(saved[0].start, dir.path() + "/out/p30"); // an archive gets no "_new"
    // The filter holds only the current model's extension.
    EXPECT_EQ(saved[0].filter, "(*.vxs30)");
    EXPECT_TRUE(job.isEmpty());
    EXPECT_TRUE(panel->m_pExportThread->m_exportType.isEmpty());
    EXPECT_TRUE(panel->m_pExportThread->m_exportPath.isEmpty());

    // A recipe whose file held a value no printer takes: named, no dialog.
    const QString recipe = w<QComboBox>("comboBox_Recipe")->currentText();
    const QString problem = "Pellar30Recipe.ini: Recipe/x/CuringTime = -5 (allowed 0..99999)";
    // Marks the selected recipe as holding an out-of-range value. Save must then show that problem
    // in its box and open no dialog, so saved keeps its single entry.
    for (RecipePara& r : editor.m_listRecipe)
        if (r.name == recipe)
            r.valueProblem = problem;
    EXPECT_EQ(click("btn_Save", QString()), QStringList{"Value Out of Range\n" + problem});
    EXPECT_EQ(saved.size(), 1);
    EXPECT_TRUE(job.isEmpty());
}

TEST_F(ConverterPanel, ParameterBlockTakesRowRecipeAndFileAndNeedsTheRow)
{
    // The panel reads each model's printer row from these settings. Without them, setMachinePara
    // has no row to apply.
    frmDeviceInterfaceSettings settings;
    panel->m_pDeviceSettings = &settings;
    w<QComboBox>("comboBox_Recipe")->setCurrentText("Vexmor3D Standard Rapid for 0.1mm");
    // The imported layer thickness ends up as element 4 of the block, so 0.025 is expected there.
    panel->m_fLayerThick = 0.025f;
    // Pairs of block element and the value that the chosen recipe gives it.
    const std::pair<int, float> recipe[] = {{4, 0.025f}, {5, 12000}, {6, 80000}, {8, 1000}, {9, 1000}, {10, 0.3f},
                                            {12, 4},     {13, 2},    {14, 150},  {15, 150}, {16, 90},  {17, 90}};
    // Pellar4K: 3840 x 6480 pixels of 31.5 x 10.5 micrometres, 190 mm.
    const struct { bool rotate; float e0, e1, e2, e3; } rows[] = {{true, 1000 / 10.5f, 1000 / 31.5f, 6480, 3840},
                                                                  {false, 1000 / 31.5f, 1000 / 10.5f, 3840, 6480}};
    // Elements neither the row nor the recipe sets keep the default block's values,
    // with the converter's own three.
    const ST_MachinePara block = panel->m_pExportThread->m_para;
    EXPECT_EQ(std::tuple(block.ZLiftBottomLayer, block.HighofMiddleLayer, block.Dp), std::tuple(10.f, 0.6f, 150.f));
    for (const auto& r : rows) {
        SCOPED_TRACE(r.rotate);
        settings.m_machineParas["Pellar4K"].rotate = r.rotate;
        panel->m_strMachine = "Pellar4K";
        panel->setMachinePara();
        // Reads the block as consecutive floats starting at DotsPermmX, so e[i] is block element
        // i.
        const float* e = &panel->m_pExportThread->m_para.DotsPermmX;
        // Elements 0 and 1 are dots per millimetre: 1000 / 10.5 ≈ 95.24 and 1000 / 31.5 ≈ 31.75.
        // Elements 2 and 3 are the pixel counts, and all four swap when rotate is false. Element
        // 30 is the 190 mm height.
        for (auto [i, v] : {std::pair{0, r.e0}, {1, r.e1}, {2, r.e2}, {3, r.e3}, {30, 190.0f}})
            EXPECT_FLOAT_EQ(e[i], v) << i;
        for (auto [i, v] : recipe)
            EXPECT_FLOAT_EQ(e[i], v) << i;
        // Elements that neither the row nor the recipe sets must equal the copy taken before the
        // call.
        for (int i : {7, 11, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31, 32, 33})
            EXPECT_EQ(e[i], DLP::machineParaValues(block)[i]) << i;
    }

    // A model without a printer row is refused before the dialog.
    settings.m_machineParas.remove("Pellar30");
    ASSERT_TRUE(writeFile(path("part.vxs30"), vxsHead(0.05f)));
    ASSERT_TRUE(import(path("part.vxs30")).isEmpty());
    QSignalSpy job(panel.get(), &VImportWidgetX::signal_ExportData);
    EXPECT_EQ(click("btn_Save", path("x.vxs30")), QStringList{"Image setting does not match!"});
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_TRUE(job.isEmpty());
}

// Re-saving an own file: refused, with the command-line tool's message,
// when the model's frame is not the file's; the model's extension is added
// to a name chosen without one, and a file of that name is not replaced
// without a question.
TEST_F(ConverterPanel, ResaveChecksTheFrameAndNamesTheFileForThePrinter)
{
    frmDeviceInterfaceSettings settings;
    panel->m_pDeviceSettings = &settings;
    // A Pellar30 file saved as ".vxs" (its type in the printer table) reads as Pellar10.
    ASSERT_TRUE(writeFile(path("p30.vxs"), vxsFile(0.05f, 1440, 2560, 2, 1440 * 2560)));
    ASSERT_TRUE(import(path("p30.vxs")).isEmpty());
    QSignalSpy job(panel.get(), &VImportWidgetX::signal_ExportData);
    // Builds the expected refusal the same way the command-line tool does. The source block
    // carries only the file's resolution; the target is the converter's default block with the
    // Pellar10 row's frame applied.
    ST_MachinePara source{}, target = PrinterModels::ConverterDefaultPara();
    source.XResolution = 1440;
    source.YResolution = 2560;
    const auto row = settings.m_machineParas.value("Pellar10");
    PrinterModels::ApplyFrame(target, {row.xResolution, row.yResolution, row.pixelSizeX, row.pixelSizeY,
                                       row.zHeight, row.rotate});
    const QString toolSays = PrinterModels::SourceFrameProblem(source, target, "Pellar10");
    ASSERT_TRUE(toolSays.startsWith("Image setting does not match!"));
    // The panel's box must be exactly that text, and neither a conversion nor a dialog may follow.
    EXPECT_EQ(click("btn_Save", path("never.vxs")), QStringList{toolSays});
    EXPECT_TRUE(job.isEmpty());
    EXPECT_TRUE(saved.isEmpty());

    // A Pellar10 file: the name chosen without an extension gets ".vxs".
    ASSERT_TRUE(writeFile(path("p10.vxs"), vxsFile(0.05f, 480, 854, 2, 480 * 854)));
    // An existing file that one case declines to overwrite and the next one replaces.
    ASSERT_TRUE(writeFile(path("taken.vxs"), "the user's other file"));
    ASSERT_TRUE(import(path("p10.vxs")).isEmpty());
    // The chosen names map to written names: "part_new" becomes part_new.vxs and "dot." becomes
    // dot.vxs. "mine.job" becomes mine.job.vxs, because ".job" is not the model's extension.
    // "taken" is asked about twice, once answered No and once Yes.
    const struct { const char* chosen; std::deque<QMessageBox::StandardButton> answers; const char* written; bool asked; } cases[] = {
        {"part_new", {}, "part_new.vxs", false},
        {"dot.", {}, "dot.vxs", false},
        {"mine.job", {}, "mine.job.vxs", false},
        {"taken", {QMessageBox::No}, nullptr, true},
        {"taken", {QMessageBox::Yes}, "taken.vxs", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        job.clear();
        saveAnswer = path(c.chosen);
        // The queued answers go to the overwrite question. Cases without a question queue none.
        ModalAnswers modal(c.answers);
        QTest::mouseClick(w<QPushButton>("btn_Save"), Qt::LeftButton);
        // The job runs on the export thread, so the test waits for it before reading results. The
        // short wait then lets queued events be processed.
        panel->m_pExportThread->wait();
        QTest::qWait(20);
        EXPECT_EQ(modal.texts.size(), c.asked ? 1 : 0) << modal.texts.join('|').toStdString();
        if (c.asked) {
            // The overwrite question defaults to No.
            EXPECT_EQ(modal.defaults.value(0), QMessageBox::No);
        }
        if (!c.written) {
            EXPECT_TRUE(job.isEmpty());
            // After a No, the user's file is unchanged and nothing was converted.
            EXPECT_EQ(readFile(path("taken.vxs")), "the user's other file");
            continue;
        }
        ASSERT_EQ(job.size(), 1);
        // The thread was given the name with the extension added, not the name as chosen.
        EXPECT_EQ(panel->m_pExportThread->m_dstPath, path(c.written));
        EXPECT_EQ(panel->m_pExportThread->lastResult(), ExportOk) << qPrintable(panel->m_pExportThread->lastMessage());
        EXPECT_EQ(readFile(path(c.written)).left(8), "Vexmor3D");
    }
    // No file under the bare chosen name was left behind.
    EXPECT_FALSE(QFile::exists(path("part_new")));

    // A file the application saved for Pellar10 states the model's row as it
    // stands (854 x 480) over the same turned layers: re-saved, and kept so.
    ASSERT_TRUE(writeFile(path("own.vxs"), vxsFile(0.05f, 854, 480, 2, 480 * 854)));
    ASSERT_TRUE(import(path("own.vxs")).isEmpty());
    job.clear();
    saveAnswer = path("own_new");
    {
        ModalAnswers modal;
        QTest::mouseClick(w<QPushButton>("btn_Save"), Qt::LeftButton);
        panel->m_pExportThread->wait();
        QTest::qWait(20);
        EXPECT_TRUE(modal.texts.isEmpty()) << modal.texts.join('|').toStdString();
    }
    ASSERT_EQ(job.size(), 1);
    EXPECT_EQ(panel->m_pExportThread->lastResult(), ExportOk) << qPrintable(panel->m_pExportThread->lastMessage());
    const QByteArray resaved = readFile(path("own_new.vxs"));
    // 28 bytes of magic and words, then four 4-byte block elements are needed to read elements 2
    // and 3.
    ASSERT_GE(resaved.size(), 28 + 4 * 4);
    float frame[2];
    // Byte 36 = 28 + 2 * 4 is where block element 2 starts. Elements 2 and 3 are the frame width
    // and height.
    std::memcpy(frame, resaved.constData() + 28 + 2 * 4, sizeof(frame)); // block elements 2 and 3
    EXPECT_EQ(frame[0], 854.f);
    EXPECT_EQ(frame[1], 480.f);
}

// Of the two 4K models sharing ".vxs4k", a file selects the one whose
// machine code it carries, and is re-saved for it (the re-save keeps the
// code, and the other printer would refuse the file).
TEST_F(ConverterPanel, A4KFileSelectsThe4KModelOfItsCode)
{
    // Both models use ".vxs4k": code 4500 selects Pellar4Kmono and code 4000 selects Pellar4K.
    const struct { int code; const char* selected; } cases[] = {{4500, "Pellar4Kmono"}, {4000, "Pellar4K"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        // Starting on Pellar10 each time shows the selection comes from the file, not from the
        // previous case.
        panel->setMachine("Pellar10");
        const QString file = path(QString("part%1.vxs4k").arg(c.code));
        ASSERT_TRUE(writeFile(file, VxsSource(c.code, 3840, 6480, 0.05f, 2)));
        ASSERT_TRUE(import(file).isEmpty());
        EXPECT_EQ(machine(), c.selected);
        const QString out = path(QString("new%1.vxs4k").arg(c.code));
        EXPECT_TRUE(click("btn_Save", out).isEmpty());
        panel->m_pExportThread->wait();
        EXPECT_EQ(panel->m_pExportThread->lastResult(), ExportOk) << qPrintable(panel->m_pExportThread->lastMessage());
        // The 32-bit word at byte 16 holds the machine code, and the re-saved file keeps the
        // source's code.
        EXPECT_EQ(LittleEndianInt(readFile(out), 16), c.code);
    }
}

// Hostile archives and print files for another printer through the panel:
// each is refused in one box with its reason, or written with a note, and
// none takes the window past a few hundred megabytes, nor a picture longer
// than its frame for what its data hold past it.
TEST_F(ConverterPanel, HostileSourcesAreRefusedOrNotedWithinTheirMemory)
{
    for (const HostileSource& s : HostileSources()) {
        // Sources marked toolOnly are meant for the command-line tool and skipped here.
        if (s.toolOnly)
            continue;
        SCOPED_TRACE(s.name);
        // A source ending ".zip" is imported as an archive; anything else as an own print file.
        const bool own = !s.file.endsWith(".zip");
        source(own ? "Vexmor3D vxs files" : "ChiTuBox zip files");
        // An own file's extension chooses its printer; an archive is converted for the current one.
        panel->setMachine(own ? "Pellar10" : s.model);
        ASSERT_TRUE(s.write(path(s.file)));
        // Every source must import without a box. Its refusal or note comes at Save.
        ASSERT_TRUE(import(path(s.file)).isEmpty());
        // The output takes the extension of the source's model. Any earlier output is removed, so
        // its existence reflects this run only.
        const QString out = path("out." + PrinterModels::Extension(s.model));
        QFile::remove(out);
        QSignalSpy started(panel.get(), &VImportWidgetX::signal_ExportData);
        // Peak memory is reset before the Save click. When the peak cannot be measured, the growth
        // is neither checked nor printed.
        const bool peakKnown = resetPeakMemory();
        const qint64 before = peakMemoryKb();
        const double cpuBefore = processorSeconds();
        QStringList boxes = click("btn_Save", out);
        // Both the refusal and the conversion are finished before memory and time are read.
        panel->m_pExportThread->wait();
        const qint64 grown = peakMemoryKb() - before;
        // Only sources that set a time limit are held to one, in processor seconds.
        if (s.seconds > 0) {
            const double spent = processorSeconds() - cpuBefore;
            EXPECT_LT(spent, s.seconds);
            std::printf("[ time     ] %s: %.1f processor seconds\n", s.name, spent);
        }
        // When a job started, the click itself must show no box. The done slot is then called with
        // the thread's result under a fresh ModalAnswers, to collect the one box it shows.
        if (!started.isEmpty()) {
            ASSERT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
            ModalAnswers modal;
            panel->slot_ExportDataDone(panel->m_pExportThread->lastResult(), panel->m_pExportThread->lastMessage());
            boxes = modal.texts;
        }
        EXPECT_EQ(QFile::exists(out), s.written);
        // A written source with no expected phrases must show no box. Otherwise exactly one box
        // must hold every expected phrase, and a written file's box begins with the "written, but"
        // note.
        if (s.written && s.says.isEmpty()) {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
        } else {
            ASSERT_EQ(boxes.size(), 1);
            if (s.written) {
                EXPECT_TRUE(boxes[0].startsWith("The print file was written, but:\n")) << boxes[0].toStdString();
            }
            for (const QString& part : s.says)
                EXPECT_TRUE(boxes[0].contains(part)) << boxes[0].toStdString() << "\nlacks: " << part.toStdString();
        }
#ifndef VSL_SANITIZED_HEAP
        // The memory limit is skipped when VSL_SANITIZED_HEAP is defined.
        if (peakKnown) {
            EXPECT_LT(grown, kHostileSourcePeakKb) << "grew " << grown << " kB";
        }
#endif
        if (peakKnown)
            std::printf("[ grew     ] %s: %lld kB\n", s.name, static_cast<long long>(grown));
        // The source is removed, so the next source starts in a folder without it.
        QFile::remove(path(s.file));
    }
}

TEST_F(ConverterPanel, DoneReportIsOneCriticalBoxPerFailure)
{
    QStringList sentences;
    // Each failure code from -1 to -7 gives exactly one box, and each box ends with the reason
    // passed in.
    for (int code = -1; code >= -7; --code) {
        ModalAnswers modal;
        panel->slot_ExportDataDone(code, "why");
        ASSERT_EQ(modal.texts.size(), 1) << code;
        EXPECT_TRUE(modal.texts[0].endsWith("\nwhy")) << code;
        sentences << modal.texts[0];
    }
    // No two codes share a text.
    EXPECT_EQ(sentences.removeDuplicates(), 0);
    // Index 3 is code -4, the missing or damaged layer.
    EXPECT_EQ(sentences[3], "A layer of the archive is missing or damaged.\nwhy");
    {
        // Said as the slice says it.
        ModalAnswers modal;
        // The reason is not shown as passed: its sentence is split into two lines and the path
        // "/x.zip" becomes "the file".
        panel->slot_ExportDataDone(ExportNothingLit, "Nothing to print. No layer of /x.zip lights a pixel.");
        ASSERT_EQ(modal.texts.size(), 1);
        EXPECT_EQ(modal.texts[0], "Nothing to print.\nNo layer of the file lights a pixel.");
    }
    ModalAnswers modal;
    // Code 0 is success and shows no box. The short wait allows for a box shown after a delay.
    panel->slot_ExportDataDone(0, QString());
    QTest::qWait(30);
    EXPECT_TRUE(modal.texts.isEmpty());
}

TEST_F(ConverterPanel, RunningConversionKeepsItsJob)
{
    ASSERT_TRUE(WriteZipArchive(path("part.zip"), pellar10Archive(3)));
    source("ChiTuBox zip files");
    ASSERT_TRUE(import(path("part.zip")).isEmpty());
    // Hold the conversion inside its first layer until the checks are done.
    QSemaphore inside, go;
    std::atomic<bool> first{true};
    panel->m_pExportThread->m_inFlightObserver = [&](qint64) {
        if (first.exchange(false)) {
            inside.release();
            go.acquire();
        }
    };
    QSignalSpy done(panel->m_pExportThread, &ExportThread::signal_ExportDataDone);
    EXPECT_TRUE(click("btn_Save", path("held.vxs")).isEmpty());
    // Waits until the thread is held inside its first layer, or fails after kHangMs.
    ASSERT_TRUE(inside.tryAcquire(1, kHangMs));
    const QString running = "A conversion is still running.";
    // Save and Import each show only the running box while the job is held. The Save dialog is not
    // opened again, so saved stays at one.
    for (const QStringList& boxes : {click("btn_Save", path("other.vxs")), import(path("other.zip"))})
        EXPECT_EQ(boxes, QStringList{running});
    // The running job's output and source paths are unchanged by the refused clicks.
    EXPECT_EQ(panel->m_pExportThread->m_exportPath, path("held.vxs"));
    EXPECT_EQ(panel->m_pExportThread->m_zipPath, path("part.zip"));
    EXPECT_EQ(saved.size(), 1);
    go.release();
    // If the signal already arrived before wait was called, wait would time out, so a non-empty
    // spy also counts.
    ASSERT_TRUE(done.wait(kHangMs) || !done.isEmpty());
    panel->m_pExportThread->wait();
    // The held job still completes with result 0, and Save is enabled again after it.
    EXPECT_EQ(done.first().at(0).toInt(), 0);
    EXPECT_TRUE(saveEnabled());
}

// A Pellar30 archive as such a printer's slicer writes it: its check row,
// "preview.png" and the second thumbnail beside it, `layers` layers.
ArchiveMembers pellar30Archive(int layers)
{
    // The header states the Pellar30 frame and %1 becomes the layer count.
    const QByteArray header = QStringLiteral(";machineX:68.04\n;machineY:120.96\n;machineZ:170\n;resolutionX:1440\n"
                                             ";resolutionY:2560\n;layerHeight:0.05\n;totalLayer:%1\nG21\n")
                                  .arg(layers)
                                  .toLatin1();
    QImage preview(64, 48, QImage::Format_RGB32);
    preview.fill(QColor(40, 80, 160));
    // Besides preview.png, the archive holds a second thumbnail cut from it. EachNewSource expects
    // it to be converted without a note.
    ArchiveMembers members{{"run.gcode", header}, {"preview.png", PngBytes(preview)},
                           {"preview_cropping.png", PngBytes(preview.copy(8, 8, 32, 32))}};
    // Each layer is black with a 100 x 100 white square at x 600 to 699, y 1000 to 1099.
    QImage layer(1440, 2560, QImage::Format_Grayscale8);
    layer.fill(0);
    for (int y = 1000; y < 1100; ++y)
        std::fill_n(layer.scanLine(y) + 600, 100, uchar(255));
    for (int i = 1; i <= layers; ++i)
        members.append({QString::number(i) + ".png", PngBytes(layer)});
    return members;
}

// Every new source is for the printer chosen in the title bar: an own file
// of another model selects its model for its re-save only, and an archive
// for the title bar's printer is converted after it, however the panel
// was left. An archive of another frame is refused naming both frames.
TEST_F(ConverterPanel, EachNewSourceIsForTheTitleBarsPrinter)
{
    frmDeviceInterfaceSettings settings;
    panel->m_pDeviceSettings = &settings;
    // Pellar30 is the printer chosen in the title bar for the whole test.
    panel->setMachine("Pellar30");
    // Sources: a Pellar10 own file with code 10, a code-30 ".vxs300" file, a Pellar30 archive, and
    // a Pellar10 archive with one layer.
    ASSERT_TRUE(writeFile(path("p10.vxs"), VxsSource(10, 480, 854, 0.05f, 2)));
    ASSERT_TRUE(writeFile(path("other.vxs300"), VxsSource(30, 1440, 2560, 0.05f, 2)));
    ASSERT_TRUE(WriteZipArchive(path("p30.zip"), pellar30Archive(2)));
    ASSERT_TRUE(WriteZipArchive(path("p10.zip"), pellar10Archive(1)));
    // Saves to `out`. If a job started, it waits up to 60 s for it, then passes its result to the
    // done slot, and returns every box shown. The informative texts are returned too when asked
    // for.
    auto save = [&](const QString& out, QStringList* informative = nullptr) {
        // Removing `out` first makes its absence afterwards prove that a refused save wrote
        // nothing.
        QFile::remove(out);
        saveAnswer = out;
        QSignalSpy done(panel->m_pExportThread, &ExportThread::signal_ExportDataDone);
        QSignalSpy started(panel.get(), &VImportWidgetX::signal_ExportData);
        ModalAnswers modal;
        QTest::mouseClick(w<QPushButton>("btn_Save"), Qt::LeftButton);
        if (!started.isEmpty()) {
            EXPECT_TRUE(done.count() > 0 || done.wait(60000));
            panel->m_pExportThread->wait();
            panel->slot_ExportDataDone(panel->m_pExportThread->lastResult(), panel->m_pExportThread->lastMessage());
        }
        if (informative)
            *informative = modal.informative;
        return modal.texts;
    };
    // Each way the panel can be left after re-saving a Pellar10 file.
    const struct { const char* how; std::function<void()> leave; } roads[] = {
        {"another format chosen", [&] { source("ChiTuBox zip files"); }},
        {"closed and opened again",
         [&] {
             // Closing hides the panel, so it is shown again before the format is changed.
             panel->show();
             QTest::mouseClick(w<QPushButton>("btn_Close"), Qt::LeftButton);
             panel->show();
             source("ChiTuBox zip files");
         }},
        {"another own file imported",
         [&] {
             // A code-30 own file selects Pellar30, the title bar's printer, before the format is
             // changed.
             EXPECT_TRUE(import(path("other.vxs300")).isEmpty());
             EXPECT_EQ(machine(), "Pellar30");
             source("ChiTuBox zip files");
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.how);
        source("Vexmor3D vxs files");
        // Each road begins with the Pellar10 file, which switches the greyed machine combo to
        // Pellar10.
        ASSERT_TRUE(import(path("p10.vxs")).isEmpty());
        EXPECT_EQ(machine(), "Pellar10"); // greyed, as for that file
        EXPECT_EQ(save(path("p10_new.vxs")), QStringList());
        EXPECT_EQ(panel->m_pExportThread->lastResult(), ExportOk) << qPrintable(panel->m_pExportThread->lastMessage());
        // The re-save keeps code 10 in the word at byte 16.
        EXPECT_EQ(LittleEndianInt(readFile(path("p10_new.vxs")), 16), 10);
        road.leave();

        // However the panel was left, the next archive is for Pellar30 again.
        ASSERT_TRUE(import(path("p30.zip")).isEmpty());
        EXPECT_EQ(machine(), "Pellar30");
        const QString out = path("p30.vxs30");
        EXPECT_EQ(save(out), QStringList()); // no refusal, and no note for the thumbnail
        EXPECT_EQ(panel->m_pExportThread->lastResult(), ExportOk) << qPrintable(panel->m_pExportThread->lastMessage());
        VxsFileContents vxs;
        QString error;
        ASSERT_TRUE(ReadVxs(readFile(out), false, vxs, error)) << error.toStdString();
        // The written file carries code 30 and both layers, and block element 30 is the 170 mm
        // height.
        EXPECT_EQ(vxs.machineCode, 30);
        EXPECT_EQ(vxs.layerCodes.size(), 2);
        EXPECT_EQ(vxs.para.value(30), 170.f);

        // An archive of Pellar10's frame: refused, both frames named.
        ASSERT_TRUE(import(path("p10.zip")).isEmpty());
        // The dialog count before Save: the refusal must come without a dialog, so it stays the
        // same.
        const int dialogs = saved.size();
        QStringList detail;
        EXPECT_EQ(save(path("never.vxs30"), &detail), QStringList{"Image setting does not match!"});
        // The informative text names the archive's frame first, then the model's.
        EXPECT_EQ(detail, QStringList{"The archive is made for 55.44 x 98.637 x 140 mm at 960 x 1708 pixels; Pellar30 "
                                      "builds 68.04 x 120.96 x 170 mm at 1440 x 2560 pixels."});
        EXPECT_EQ(saved.size(), dialogs);
        EXPECT_FALSE(QFile::exists(path("never.vxs30")));
    }
}

// In the Chinese interface every refusal of the panel, and the note of what
// a conversion left out, is Chinese: no English word of the program's own
// is left in a box (file and model names, units and "run.gcode" are names).
TEST_F(ConverterPanel, RefusalsAndNotesSpeakChinese)
{
    // The resources are loaded before the translation file is installed from them.
    vexmorInitResources();
    Translators chinese;
    ASSERT_TRUE(chinese.install(":/Resources/lang/zh-cn.qm"));
    frmDeviceInterfaceSettings settings;
    panel->m_pDeviceSettings = &settings;
    // Removes file, member and model names, "mm" and "x" from the text, then returns every run of
    // two or more Latin letters left. For example, "Pellar30 builds 68.04" leaves "builds".
    const auto englishWords = [](QString text) {
        static const QRegularExpression names(
            "\\S*\\.(png|vxs\\w*|zip)\\b|run\\.gcode|Pellar\\w*|\\bR[12]0\\b|\\bmm\\b|\\bx\\b");
        text.remove(names);
        QStringList words;
        QRegularExpressionMatchIterator it = QRegularExpression("[A-Za-z]{2,}").globalMatch(text);
        while (it.hasNext())
            words << it.next().captured();
        return words;
    };
    // Rows: code 120 under a ".vxs30" name is the wrong printer. 3401 layers at 0.05 mm is 170.05
    // mm, over 170. A 1440 x 2560 frame under ".vxs" does not fit Pellar10's 480 x 854.
    ASSERT_TRUE(writeFile(path("p120.vxs30"), VxsSource(120, 1440, 2560, 0.05f, 2)));
    ASSERT_TRUE(writeFile(path("tall.vxs30"), VxsSource(30, 1440, 2560, 0.05f, 3401)));
    ASSERT_TRUE(writeFile(path("p30.vxs"), VxsSource(10, 1440, 2560, 0.05f, 2)));
    ASSERT_TRUE(WriteZipArchive(path("p10.zip"), pellar10Archive(1)));
    ArchiveMembers three = pellar10Archive(3);
    // The first member is run.gcode. Its header now counts 2 layers while the archive holds 3
    // PNGs, so 3.png is left out and noted.
    three[0].second.replace(";totalLayer:3\n", ";totalLayer:2\n");
    ASSERT_TRUE(WriteZipArchive(path("three.zip"), three));
    const struct { const char* what; const char* printer; const char* format; QString file; QString text, detail; } rows[] = {
        {"wrong printer", "Pellar30", "Vexmor3D vxs files", path("p120.vxs30"),
         QString::fromUtf8("打印机不符！源文件是机器代码 120（Pellar120）的打印文件；Pellar30 只打印其自身机器代码 30 的文件"),
         ""},
        {"too tall", "Pellar30", "Vexmor3D vxs files", path("tall.vxs30"),
         QString::fromUtf8("过高，无法打印！其 3401 层 0.05 mm 的切片共 170.05 mm，超过 Pellar30 的成型高度 170 mm"), ""},
        {"an own file of another frame", "Pellar30", "Vexmor3D vxs files", path("p30.vxs"),
         QString::fromUtf8("图像设置不匹配！源文件为 1440 x 2560 像素，Pellar10 需要 480 x 854"), ""},
        {"an archive of another frame", "Pellar30", "ChiTuBox zip files", path("p10.zip"),
         QString::fromUtf8("图像设置不匹配！"),
         QString::fromUtf8("压缩包适用于 55.44 x 98.637 x 140 mm、960 x 1708 像素的打印机；Pellar30 的成型尺寸为 68.04 x "
                           "120.96 x 170 mm、1440 x 2560 像素。")},
        {"a picture left out", "Pellar10", "ChiTuBox zip files", path("three.zip"),
         QString::fromUtf8("打印文件已写入，但是：\n有 1 张层图片未转换（“3.png”）：“run.gcode”的文件头只计 2 层"), ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        panel->setMachine(r.printer);
        source(r.format);
        // Every source imports without a box; the refusal or note comes at Save.
        ASSERT_TRUE(import(r.file).isEmpty());
        QSignalSpy started(panel.get(), &VImportWidgetX::signal_ExportData);
        // Refusals come before the dialog, so this answer is used only by the archive that is
        // converted.
        saveAnswer = path("out.vxs");
        ModalAnswers modal;
        QTest::mouseClick(w<QPushButton>("btn_Save"), Qt::LeftButton);
        // Only the converted archive starts a job; its note comes through the done slot.
        if (!started.isEmpty()) {
            panel->m_pExportThread->wait();
            panel->slot_ExportDataDone(panel->m_pExportThread->lastResult(), panel->m_pExportThread->lastMessage());
        }
        ASSERT_EQ(modal.texts.size(), 1);
        EXPECT_EQ(modal.texts[0], r.text);
        // Rows with no informative text must show an empty one.
        EXPECT_EQ(modal.informative[0], r.detail);
        EXPECT_EQ(englishWords(modal.texts[0] + " " + modal.informative[0]), QStringList());
    }
}

// The title-bar Import of the main window: the panel's jobs run under the
// busy overlay and their end comes back through the window.
TEST(ConverterInMainWindow, ConvertsResavesAndReportsAMissingLayer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Config and standard paths go to temporary and test locations for this window.
    qputenv("VEXMOR_CONFIG_DIR", dir.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    ASSERT_TRUE(WriteZipArchive(dir.filePath("part.zip"), pellar10Archive(3)));
    // gap.zip lacks layer 2 (its 2.png), for the missing-layer report at the end.
    ASSERT_TRUE(WriteZipArchive(dir.filePath("gap.zip"), pellar10Archive(3, 2)));
    QString answer, proposed;
    // One answer serves both dialogs. The save chooser also records the start path it was given.
    FileChooser::setOpenChooser([&](QWidget*, const QString&, const QString&, const QString&) { return answer; });
    FileChooser::setSaveChooser([&](QWidget*, const QString&, const QString& start, const QString&) {
        proposed = start;
        return answer;
    });
    {
        // The window lives in this scope, so it is gone before the choosers and the config
        // variable are reset.
        Vexmor w;
        w.show();
        ASSERT_TRUE(WaitUntilExposed(&w));
        QTest::mouseClick(w.ui.ImportButton, Qt::LeftButton);
        VImportWidgetX* panel = w.m_pImportWidget;
        ASSERT_TRUE(panel->isVisible());
        auto button = [panel](const char* name) { return panel->findChild<QPushButton*>(name); };
        // Chooses the format, imports `in`, then saves as `out`, switching the answer between the
        // two clicks. It checks the busy state right after Save and the restored form after the
        // job, and returns the boxes shown.
        auto run = [&](const QString& in, const QString& out, bool own) {
            panel->findChild<QComboBox*>("comboBox_Source")
                ->setCurrentText(own ? "Vexmor3D vxs files" : "ChiTuBox zip files");
            ModalAnswers modal;
            answer = in;
            QTest::mouseClick(button("btn_Import"), Qt::LeftButton);
            answer = out;
            QTest::mouseClick(button("btn_Save"), Qt::LeftButton);
            // The window is busy as soon as Save is clicked, before the job ends.
            EXPECT_TRUE(w.isWorking());
            // The form is off while the job runs; its Cancel stands in place of Save Job.
            EXPECT_FALSE(button("btn_Import")->isEnabled());
            EXPECT_FALSE(button("btn_Close")->isEnabled());
            EXPECT_TRUE(button("btn_Cancel")->isVisible() && button("btn_Cancel")->isEnabled());
            EXPECT_TRUE(WaitUntil([&] { return !w.isWorking(); }, kHangMs));
            EXPECT_TRUE(panel->isEnabled() && button("btn_Import")->isEnabled());
            EXPECT_TRUE(button("btn_Save")->isVisible() && !button("btn_Cancel")->isVisible());
            return modal.texts;
        };
        const QString converted = dir.filePath("part.vxs");
        EXPECT_TRUE(run(dir.filePath("part.zip"), converted, false).isEmpty());
        // The machine height in micrometres: 98.637 mm gives 98637, rounded rather than truncated.
        EXPECT_EQ(panel->m_pExportThread->m_nMachineY, 98637); // 98.637 mm, rounded not cut
        // The picture goes to the current working directory.
        panel->grab().save("converter_panel.png");
        VxsFileContents vxs;
        QString error;
        ASSERT_TRUE(ReadVxs(readFile(converted), false, vxs, error)) << error.toStdString();
        EXPECT_EQ(vxs.machineCode, 10);
        EXPECT_EQ(vxs.layerCodes.size(), 3);
        // Block element 5 is 6000 with the recipe the panel starts with.
        EXPECT_FLOAT_EQ(vxs.para.value(5), 6000);

        // Re-saved with the block of another recipe (the converter's own tests
        // check that nothing else changes).
        panel->findChild<QComboBox*>("comboBox_Recipe")->setCurrentText("Vexmor3D Standard Rapid for 0.1mm");
        const QString resaved = dir.filePath("part_new.vxs");
        EXPECT_TRUE(run(converted, resaved, true).isEmpty());
        // The save dialog proposed the source's base name plus "_new", with no extension.
        EXPECT_TRUE(proposed.endsWith("/part_new")) << proposed.toStdString();
        EXPECT_EQ(panel->findChild<QLabel*>("Label_LayerThick")->text(), "50 um");
        const QByteArray after = readFile(resaved);
        // Byte 48 = 28 + 5 * 4 is element 5, which now holds the new recipe's value. Element 4
        // keeps the file's 0.05 mm thickness.
        EXPECT_EQ(LittleEndianFloat(after, 28 + 5 * 4), 12000.0f);
        EXPECT_EQ(LittleEndianFloat(after, 28 + 4 * 4), 0.05f);

        const QStringList boxes = run(dir.filePath("gap.zip"), dir.filePath("gap.vxs"), false);
        ASSERT_EQ(boxes.size(), 1);
        // The missing layer comes back as one box naming layer 2, and no output is written.
        EXPECT_TRUE(boxes[0].startsWith("A layer of the archive is missing or damaged.\nlayer 2"));
        EXPECT_FALSE(QFile::exists(dir.filePath("gap.vxs")));
    }
    FileChooser::setOpenChooser({});
    FileChooser::setSaveChooser({});
    qunsetenv("VEXMOR_CONFIG_DIR");
}

// A conversion in the main window that would run for minutes: each of its
// 2,000 layers is held a while. The user's Cancel, or SIGTERM as the
// program takes it, ends it within seconds, and no file is written.
class ConversionInMainWindow : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("VEXMOR_CONFIG_DIR", dir.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        // A header for kLayers layers, each a mono 960 x 1708 image with one lit pixel at its
        // centre.
        ArchiveMembers members{{"run.gcode", pellar10Header("0.05", kLayers)}};
        QImage layer(960, 1708, QImage::Format_Mono);
        layer.fill(0);
        layer.setPixel(480, 854, 1);
        // One encoded PNG is reused for every layer.
        const QByteArray png = PngBytes(layer);
        for (int i = 1; i <= kLayers; ++i)
            members.append({QString::number(i) + ".png", png});
        ASSERT_TRUE(WriteZipArchive(dir.filePath("long.zip"), members));
        // Both choosers return the same answer field; startConversion sets it before each click.
        FileChooser::setOpenChooser([this](QWidget*, const QString&, const QString&, const QString&) { return answer; });
        FileChooser::setSaveChooser([this](QWidget*, const QString&, const QString&, const QString&) { return answer; });
    }
    void TearDown() override
    {
        FileChooser::setOpenChooser({});
        FileChooser::setSaveChooser({});
        qunsetenv("VEXMOR_CONFIG_DIR");
    }

    // Opens the panel, imports the archive and saves it as `out`, then
    // waits until the job has taken a few layers.
    void startConversion(Vexmor& w, const QString& out)
    {
        w.show();
        ASSERT_TRUE(WaitUntilExposed(&w));
        QTest::mouseClick(w.ui.ImportButton, Qt::LeftButton);
        panel = w.m_pImportWidget;
        ASSERT_TRUE(panel->isVisible());
        panel->findChild<QComboBox*>("comboBox_Source")->setCurrentText("ChiTuBox zip files");
        // Set before Save, so every layer the job takes is counted and slowed by 10 ms.
        panel->m_pExportThread->m_inFlightObserver = [this](qint64) {
            ++held;
            QThread::msleep(10);
        };
        answer = dir.filePath("long.zip");
        QTest::mouseClick(button("btn_Import"), Qt::LeftButton);
        ASSERT_TRUE(button("btn_Save")->isEnabled());
        answer = out;
        QTest::mouseClick(button("btn_Save"), Qt::LeftButton);
        ASSERT_TRUE(w.isWorking());
        // Twenty held calls show the job is running before the test ends it.
        ASSERT_TRUE(WaitUntil([&] { return held >= 20; }));
        ASSERT_TRUE(panel->m_pExportThread->isRunning());
        // Nothing of the form takes input meanwhile, Cancel does.
        for (const char* name : {"comboBox_Source", "comboBox_Recipe", "edit_exposure_tm"})
            EXPECT_FALSE(panel->findChild<QWidget*>(name)->isEnabled()) << name;
        EXPECT_TRUE(panel->isEnabled() && button("btn_Cancel")->isVisible() && button("btn_Cancel")->isEnabled());
        EXPECT_FALSE(button("btn_Save")->isVisible());
    }
    QPushButton* button(const char* name) { return panel->findChild<QPushButton*>(name); }
    // Of the archive's name, only the archive is in the folder: no file, no temporary one.
    QStringList files() { return QDir(dir.path()).entryList({"long*", ".long*"}, QDir::Files | QDir::Hidden); }

    // 2000 layers at 0.05 mm is 100 mm.
    static constexpr int kLayers = 2000; // 100 mm of a Pellar10's 140
    QTemporaryDir dir;
    QString answer;
    VImportWidgetX* panel = nullptr;
    // Incremented on the export thread and read on the test thread, hence atomic.
    std::atomic<int> held{0};
};

TEST_P(ConversionInMainWindow, EndsWithinSecondsAndWritesNothing)
{
    const QString out = dir.filePath("long.vxs");
    // The parameter picks how the job is ended: "sigterm" sends the signal, anything else clicks
    // Cancel.
    const bool sigterm = QByteArray(GetParam()) == "sigterm";
    QElapsedTimer clock;
    {
        Vexmor w;
        ASSERT_NO_FATAL_FAILURE(startConversion(w, out));
        ModalAnswers modal;
        if (sigterm) {
            // As main() has it: the signal ends the event loop, then the window goes.
            TerminationSignals endOnSignal;
            QTimer::singleShot(0, [] { ::kill(::getpid(), SIGTERM); });
            clock.start();
            EXPECT_EQ(qApp->exec(), 0);
        } else {
            panel->grab().save("converter_panel_running.png");
            clock.start();
            QTest::mouseClick(button("btn_Cancel"), Qt::LeftButton);
            // Cancel turns itself off after one click, so it cannot be asked twice.
            EXPECT_FALSE(button("btn_Cancel")->isEnabled()); // asked once
            ASSERT_TRUE(WaitUntil([&] { return !w.isWorking(); }));
            EXPECT_LT(clock.elapsed(), 10000);
            // The thread reports the job as cancelled, not as failed.
            EXPECT_EQ(panel->m_pExportThread->lastResult(), ExportCancelled);
            // The user asked for it: no box, and the panel is as before the job.
            QTest::qWait(50);
            EXPECT_TRUE(modal.texts.isEmpty()) << modal.texts.join('|').toStdString();
            EXPECT_TRUE(button("btn_Save")->isVisible() && button("btn_Save")->isEnabled());
            EXPECT_FALSE(button("btn_Cancel")->isVisible());
            EXPECT_TRUE(button("btn_Import")->isEnabled() && button("btn_Close")->isEnabled());
            EXPECT_TRUE(panel->isVisible());
        }
    }
    // The job held 20 ms a layer at least: 2,000 layers would take 40 s.
    EXPECT_LT(clock.elapsed(), 10000) << GetParam();
    // Fewer than 4000 held calls means the job stopped well short of its layers.
    EXPECT_LT(held.load(), 2 * kLayers);
    // Checked after the window is gone, so nothing written at shutdown can escape the check.
    EXPECT_EQ(files(), QStringList{"long.zip"});
}

// The parameter text becomes the test name's suffix, giving "cancel" and "sigterm".
INSTANTIATE_TEST_SUITE_P(Endings, ConversionInMainWindow, ::testing::Values("cancel", "sigterm"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace

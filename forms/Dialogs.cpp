/*
 * Shows the program's message boxes, colour picker and file and folder dialogs through Qt, or
 * answers them from queues of scripted answers. Each public entry point first looks at its queue
 * and at the unattended flag. When either applies, nothing is shown: the call is recorded in a
 * list that tests read back, and the front answer is taken. Scripts must be queued before the call
 * they answer. ClearShownMessages empties every queue and record, but it leaves the unattended
 * flag as it is.
 */
#include "Dialogs.h"

#include <deque>

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>

#include "Forms.h"

namespace forms {

namespace {

// A function-local static, so the queue exists whenever it is first used. MessageBox consumes it
// front first.
std::deque<int> &Answers()
{
    static std::deque<int> answers;
    return answers;
}

std::vector<ShownMessage> &Shown()
{
    static std::vector<ShownMessage> shown;
    return shown;
}

// When set, a call with no scripted answer shows nothing. A message box takes its default button,
// and a colour or file dialog counts as cancelled.
bool unattended = false;

// A nullopt entry answers a colour dialog as cancelled.
std::deque<std::optional<TColor>> colourAnswers;
std::vector<TColor> shownColours;
std::deque<QString> fileAnswers;
std::vector<QString> shownFiles;

// Folders, and files the user may start: what "Executables" means here.
// Those are files with the execute bit, and desktop entries ("*.desktop"),
// which start the application they describe.
class ExecutableFilter : public QSortFilterProxyModel {
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

  protected:
    // Filters only when the source is a QFileSystemModel, and accepts every row otherwise.
    // Directories always pass so that the user can still navigate.
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (!files)
            return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        return info.isDir() || (info.isFile() &&
                                (info.isExecutable() || info.fileName().endsWith(QLatin1String(".desktop"))));
    }
};

} // namespace

void SetUnattended(bool on)
{
    unattended = on;
}

void SetNextAnswer(int answer)
{
    Answers().push_back(answer);
}

bool HasScriptedAnswers()
{
    return !Answers().empty();
}

const std::vector<ShownMessage> &ShownMessages()
{
    return Shown();
}

void ClearShownMessages()
{
    Shown().clear();
    Answers().clear();
    colourAnswers.clear();
    shownColours.clear();
    fileAnswers.clear();
    shownFiles.clear();
}

void SetNextColour(std::optional<TColor> colour)
{
    colourAnswers.push_back(colour);
}

void SetNextFileName(const QString &fileName)
{
    fileAnswers.push_back(fileName);
}

const std::vector<TColor> &ShownColourDialogs()
{
    return shownColours;
}

const std::vector<QString> &ShownFileDialogs()
{
    return shownFiles;
}

bool PickColour(QWidget *owner, TColor initial, TColor *chosen)
{
    std::optional<TColor> answer;
    // A queued answer is used even when not unattended. When unattended with an empty queue, the
    // call is recorded, answer stays empty and the function returns false.
    if (!colourAnswers.empty() || unattended) {
        shownColours.push_back(initial);
        if (!colourAnswers.empty()) {
            answer = colourAnswers.front();
            colourAnswers.pop_front();
        }
    } else {
        const QColor c = QColorDialog::getColor(ToQColor(initial), owner);
        // QColorDialog returns an invalid colour on cancel, so *chosen is left untouched whenever
        // false is returned.
        if (c.isValid())
            answer = ToTColor(c);
    }
    if (answer)
        *chosen = *answer;
    return answer.has_value();
}

namespace {

// A scripted answer, when there is one or nobody is there to choose.
bool ScriptedFileName(const QString &filter, QString *fileName, bool *chosen)
{
    // False only when the real dialog must be shown. True means *chosen holds the outcome, and the
    // call is recorded before its answer is consumed.
    if (fileAnswers.empty() && !unattended)
        return false;
    shownFiles.push_back(filter);
    QString answer;
    if (!fileAnswers.empty()) {
        answer = fileAnswers.front();
        fileAnswers.pop_front();
    }
    *chosen = !answer.isEmpty();
    if (*chosen)
        *fileName = answer;
    return true;
}

// "Name (*.x)|*.x|..." as Qt's name filters, with Linux patterns.
QStringList NameFilters(const QString &filter, bool *executables)
{
    const QStringList parts = filter.split(u'|');
    QStringList names;
    *executables = false;
    // Pairs are read two parts at a time, and a trailing description without patterns is dropped.
    // For example, "Executables (*.exe)|*.exe|All files (*.*)|*.*" gives "Executables (*)" with
    // *executables set, then "All files (*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        QString description = parts[i];
        const qsizetype paren = description.indexOf(u'(');
        // Only text before a '(' past the first character is cut. A description that starts with
        // '(' is kept whole.
        if (paren > 0)
            description = description.left(paren).trimmed();
        if (patterns.contains(QLatin1String("*.exe"), Qt::CaseInsensitive)) {
            *executables = true;
            patterns = QStringLiteral("*");
        }
        names << description + QStringLiteral(" (") +
                     patterns.replace(QLatin1String("*.*"), QLatin1String("*")) + QStringLiteral(")");
    }
    return names;
}

} // namespace

bool SaveFileName(QWidget *owner, const QString &filter, const QString &defaultSuffix, QString *fileName)
{
    bool chosen = false;
    if (ScriptedFileName(filter, fileName, &chosen))
        return chosen;
    bool executables = false;
    QFileDialog dialog(owner);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    // Every file and folder dialog opens in the user's home directory.
    dialog.setDirectory(QDir::home());
    dialog.setNameFilters(NameFilters(filter, &executables));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    *fileName = dialog.selectedFiles().constFirst();
    return true;
}

bool OpenFileName(QWidget *owner, const QString &filter, QString *fileName)
{
    bool chosen = false;
    if (ScriptedFileName(filter, fileName, &chosen))
        return chosen;
    // Windows patterns name file kinds by extension; here an executable is a
    // file with the execute bit, and "*.*" is every file, dotted or not.
    bool executables = false;
    const QStringList names = NameFilters(filter, &executables);
    QFileDialog dialog(owner);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The filter needs the dialog's own file model.
    dialog.setOption(QFileDialog::DontUseNativeDialog, executables);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setDirectory(QDir::home());
    // A filter with no complete pair gives no names, and the dialog then keeps its default filter.
    if (!names.isEmpty())
        dialog.setNameFilters(names);
    if (executables)
        dialog.setProxyModel(new ExecutableFilter(&dialog));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    *fileName = dialog.selectedFiles().constFirst();
    return true;
}

bool OpenFolderName(QWidget *owner, QString *folder)
{
    bool chosen = false;
    // The folder dialog shares the file queue, so a scripted file name also answers it.
    if (ScriptedFileName(QStringLiteral("(folder)"), folder, &chosen))
        return chosen;
    QFileDialog dialog(owner);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDirectory(QDir::home());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    *folder = dialog.selectedFiles().constFirst();
    return true;
}

int MessageBox(QWidget *owner, const QString &text, const QString &caption, Buttons buttons, Icon icon,
               int defaultButton)
{
    // A scripted answer wins over unattended mode and is returned as is, even when it matches none
    // of the box's buttons.
    if (!Answers().empty()) {
        Shown().push_back({text, caption, buttons, icon, defaultButton});
        int answer = Answers().front();
        Answers().pop_front();
        return answer;
    }
    if (unattended) {
        Shown().push_back({text, caption, buttons, icon, defaultButton});
        // A defaultButton of 2 means No. Any other value means Yes, and an OK box answers idOK.
        if (buttons == Buttons::YesNo)
            return defaultButton == 2 ? idNo : idYes;
        return idOK;
    }
    QMessageBox box(owner);
    box.setWindowTitle(caption);
    box.setText(text);
    // Plain text, so markup characters in the message are shown literally.
    box.setTextFormat(Qt::PlainText);
    switch (icon) {
    case Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case Icon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case Icon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    if (buttons == Buttons::YesNo) {
        QPushButton *yes = box.addButton(QMessageBox::Yes);
        QPushButton *no = box.addButton(QMessageBox::No);
        box.setDefaultButton(defaultButton == 2 ? no : yes);
        // Escape maps to No.
        box.setEscapeButton(no);
        box.exec();
        // A box that closes without a choice (the program quitting under it)
        // is a No: nothing may proceed on it.
        return box.clickedButton() == yes ? idYes : idNo;
    }
    box.addButton(QMessageBox::Ok);
    box.exec();
    // An OK box returns idOK however it was closed.
    return idOK;
}

bool Confirm(QWidget *owner, const QString &text, const QString &caption)
{
    // Any answer but idNo confirms, so a scripted idOK counts as Yes. Unattended, the default of 2
    // yields idNo and so false.
    return MessageBox(owner, text, caption, Buttons::YesNo, Icon::Exclamation, 2) != idNo;
}

void Warn(QWidget *owner, const QString &text, const QString &caption)
{
    MessageBox(owner, text, caption, Buttons::OK, Icon::Exclamation, 1);
}

void ShowException(const QString &message)
{
    QString text = message;
    // For example, "File not found" becomes "File not found.", while an empty message stays empty.
    if (!text.isEmpty() && !text.endsWith('.'))
        text += '.';
    // There is no owner, and the default button is 1.
    MessageBox(nullptr, text, QStringLiteral("Kestrava"), Buttons::OK, Icon::Error);
}

} // namespace forms

// Type to find in the real main window with the fullest configuration (20
// categories of 50 links), off screen: one keystroke (the search, the panels
// shown and laid out), and the keystroke with the window's repaint, the time
// from the key to the picture. The anchor is the plainest filter Qt offers:
// a line edit over 1000 labels in a scroll area, each hidden or shown by
// whether it contains the text, and repainted the same way.

#include <benchmark/benchmark.h>


#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "CategoryPanels.h"
#include "Forms.h"
#include "FullWindow.h"
#include "KVGUIFormUnit.h"
#include "LinkFinder.h"


namespace {

// A keystroke and its undoing, each one iteration: the text typed before,
// and the key. A few finds, and nearly every link.
struct Typing {
    const char *before;
    char key;
};
const Typing kTypings[] = {{"link 12.", '3'}, {"", 'e'}};

void Key(QWidget *to, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(to, &press);
}

// Types the key, then takes it back, so that every iteration starts from the
// same text; paint repaints the window after each, as the screen would.
template <class Paint> void TypeAndUndo(benchmark::State &state, QWidget *field, Paint paint)
{
    const Typing &t = kTypings[state.range(0)];
    state.SetLabel(std::string("'") + t.before + "' + '" + t.key + "'");
    for (auto _ : state) {
        Key(field, t.key, QString(QChar::fromLatin1(t.key)));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        paint();
        Key(field, Qt::Key_Backspace, QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        paint();
    }
    // Two keystrokes an iteration.
    state.SetItemsProcessed(state.iterations() * 2);
}

QLineEdit *StartSearch(TKVGUIForm &form, const char *before)
{
    form.Finder->Clear();
    form.Finder->Start(QString::fromLatin1(before));
    return form.Finder->Field();
}

void BM_FindKeystroke(benchmark::State &state)
{
    TKVGUIForm &form = *KVGUIForm;
    QLineEdit *field = StartSearch(form, kTypings[state.range(0)].before);
    TypeAndUndo(state, field, [] {});
    form.Finder->Clear();
}
BENCHMARK(BM_FindKeystroke)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FindKeystrokeAndRepaint(benchmark::State &state)
{
    TKVGUIForm &form = *KVGUIForm;
    QLineEdit *field = StartSearch(form, kTypings[state.range(0)].before);
    TypeAndUndo(state, field, [&form] { form.repaint(); });
    form.Finder->Clear();
}
BENCHMARK(BM_FindKeystrokeAndRepaint)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The anchor: 1000 labels of the same names in a scroll area of the window's
// size, filtered by a plain substring test.
struct PlainFilter {
    QWidget window;
    QLineEdit *edit;
    std::vector<QLabel *> labels;

    PlainFilter()
    {
        window.resize(233, 289);
        auto *layout = new QVBoxLayout(&window);
        edit = new QLineEdit;
        layout->addWidget(edit);
        auto *scroll = new QScrollArea;
        auto *content = new QWidget;
        auto *list = new QVBoxLayout(content);
        for (int c = 0; c < kMaxCategories; ++c)
            for (int k = 0; k < kMaxLinks; ++k) {
                auto *label = new QLabel(forms::ModelText(KVOP->categories[c].links[k].name));
                list->addWidget(label);
                labels.push_back(label);
            }
        scroll->setWidget(content);
        scroll->setWidgetResizable(true);
        layout->addWidget(scroll);
        QObject::connect(edit, &QLineEdit::textChanged, [this](const QString &text) {
            for (QLabel *label : labels)
                label->setVisible(text.isEmpty() || label->text().contains(text, Qt::CaseInsensitive));
        });
        window.show();
        QApplication::processEvents();
    }
};

void BM_PlainFilterKeystroke(benchmark::State &state)
{
    PlainFilter plain;
    plain.edit->setText(QString::fromLatin1(kTypings[state.range(0)].before));
    TypeAndUndo(state, plain.edit, [] {});
}
BENCHMARK(BM_PlainFilterKeystroke)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlainFilterKeystrokeAndRepaint(benchmark::State &state)
{
    PlainFilter plain;
    plain.edit->setText(QString::fromLatin1(kTypings[state.range(0)].before));
    TypeAndUndo(state, plain.edit, [&plain] { plain.window.repaint(); });
}
BENCHMARK(BM_PlainFilterKeystrokeAndRepaint)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return bench::RunWithFullWindow(argc, argv, "find", true, [](TKVGUIForm &) {});
}

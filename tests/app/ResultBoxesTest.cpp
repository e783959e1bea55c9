// The result boxes' whole-text operations: line breaks at the boundary, calls from other threads,
// appends that lose nothing, and calls that arrive after the boxes are gone.
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>
#include <atomic>
#include <memory>
#include <thread>

#include "app/ResultBoxes.h"

namespace marksheet::testing {

// Each slot builds its own pair of QPlainTextEdit widgets and a ResultBoxes over them, passing the
// number box first and the answers box second, so no state carries from one test to the next.
class ResultBoxesTest : public QObject {
    Q_OBJECT

private slots:
    // Each case is added twice, once run on the main thread and once from a worker. The written
    // and read-back bytes carry CRLF, while the widget is expected to hold a bare '\n'.
    void LineBreaksAreCrLfAtTheBoundary_data() {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("readBack");
        QTest::addColumn<bool>("fromWorker");
        for (bool worker : {false, true}) {
            const QByteArray who = worker ? " from a worker" : " on the main thread";
            QTest::newRow("empty" + who) << QByteArray() << QString() << QByteArray() << worker;
            QTest::newRow("two lines" + who)
                << QByteArray("123\r\n456") << "123\n456" << QByteArray("123\r\n456") << worker;
            QTest::newRow("trailing break" + who) << QByteArray("ABCDE\r\n") << "ABCDE\n"
                                                  << QByteArray("ABCDE\r\n") << worker;
            // The literal is split after \xA0 because a hex escape goes on through every hex digit
            // that follows, so "\xA0A" would parse as one escape.
            QTest::newRow("UTF-8 and a non-breaking space" + who) << QByteArray(
                                                                         "答案\xC2\xA0"
                                                                         "A\r\nB")
                                                                  << QString::fromUtf8("答案\u00A0A\nB")
                                                                  << QByteArray(
                                                                         "答案\xC2\xA0"
                                                                         "A\r\nB")
                                                                  << worker;
        }
    }
    void LineBreaksAreCrLfAtTheBoundary() {
        QFETCH(QByteArray, written);
        QFETCH(QString, shown);
        QFETCH(QByteArray, readBack);
        QFETCH(bool, fromWorker);
        // Answers starts with "old text" so that a write has to replace it. Number stays empty,
        // and the check at the end proves a write to Answers never touches it.
        QPlainTextEdit number, answers;
        answers.setPlainText(QStringLiteral("old text"));
        ResultBoxes boxes(&number, &answers);
        std::string read;
        auto work = [&] {
            boxes.WriteText(ResultBox::Answers, std::string_view(written.constData(), written.size()));
            read = boxes.ReadText(ResultBox::Answers);
        };
        if (fromWorker) {
            // The flag is atomic because the main thread polls it while the worker sets it.
            std::atomic<bool> done{false};
            std::thread worker([&] {
                work();
                done = true;
            });
            QTRY_VERIFY(done.load());  // the worker's calls need this thread's event loop
            // The join comes only after done is seen, so the worker has finished using the
            // lambda's references to locals that are about to go out of scope.
            worker.join();
        } else {
            work();
        }
        // The raw text: toPlainText() would show a non-breaking space as a plain one.
        QCOMPARE(answers.document()->toRawText().replace(QChar::ParagraphSeparator, u'\n'), shown);
        QCOMPARE(QByteArray::fromStdString(read), readBack);
        QVERIFY(number.toPlainText().isEmpty());
    }

    // Worker appends of "7" interleave with main-thread appends of "\r\n". With 300 workers and,
    // say, 4 main appends, the text is "typed" (5) + 300 + 2×4 = 313 characters. The formulas
    // still hold if the loop never runs and mainAppends stays 0.
    void AppendsFromAWorkerAndTheMainThreadAllLand() {
        QPlainTextEdit number, answers;
        ResultBoxes boxes(&number, &answers);
        number.setPlainText(QStringLiteral("typed"));
        constexpr int workerAppends = 300;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            for (int i = 0; i < workerAppends; ++i) boxes.Append(ResultBox::Number, "7");
            done = true;
        });
        int mainAppends = 0;
        while (!done) {
            boxes.Append(ResultBox::Number, "\r\n");
            ++mainAppends;
            QCoreApplication::processEvents();  // lets the worker's waiting append through
        }
        worker.join();
        const std::string text = boxes.ReadText(ResultBox::Number);
        // The prefix shows that appends add to the text typed before them rather than replacing
        // it.
        QVERIFY(text.starts_with("typed"));
        QCOMPARE(std::count(text.begin(), text.end(), '7'), workerAppends);
        // Each "\r\n" read back holds exactly one '\n', so this counts the main thread's appends
        // one to one.
        QCOMPARE(std::count(text.begin(), text.end(), '\n'), mainAppends);
        QCOMPARE(text.size(), std::size_t{5} + workerAppends + 2 * mainAppends);
    }

    // The caret is placed mid-text at 1. The appended "123" goes to the end, and the caret stays
    // put.
    void AppendKeepsTheCaretWhereTheUserLeftIt() {
        QPlainTextEdit number, answers;
        ResultBoxes boxes(&number, &answers);
        number.setPlainText(QStringLiteral("abc"));
        QTextCursor caret = number.textCursor();
        caret.setPosition(1);
        number.setTextCursor(caret);
        boxes.Append(ResultBox::Number, "123");
        QCOMPARE(number.textCursor().position(), 1);
        QCOMPARE(number.toPlainText(), QStringLiteral("abc123"));
        // A write that is no append replaces the text.
        boxes.WriteText(ResultBox::Number, "x");
        QCOMPARE(number.toPlainText(), QStringLiteral("x"));
    }

    // Both widgets are destroyed before any call, and the calls are made from a worker. The test
    // asks only that they finish, with ReadText giving an empty string instead of "unset".
    void CallsAfterTheBoxesAreGoneDoNothing() {
        auto number = std::make_unique<QPlainTextEdit>();
        auto answers = std::make_unique<QPlainTextEdit>();
        ResultBoxes boxes(number.get(), answers.get());
        number.reset();
        answers.reset();
        std::atomic<bool> done{false};
        std::string read = "unset";
        std::thread worker([&] {
            boxes.Append(ResultBox::Number, "1");
            boxes.WriteText(ResultBox::Answers, "A");
            read = boxes.ReadText(ResultBox::Answers);
            done = true;
        });
        // This keeps the main event loop turning in case the worker's calls wait on it.
        QTRY_VERIFY(done.load());
        worker.join();
        QCOMPARE(read, std::string());
    }
};

// This is called from the shared test main. Like qExec, it returns nonzero when any slot fails.
int RunResultBoxesTests(int argc, char* argv[]) {
    ResultBoxesTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace marksheet::testing

#include "ResultBoxesTest.moc"

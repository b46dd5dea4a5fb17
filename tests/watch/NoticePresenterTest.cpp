#include "TopNoticePresenter.h"
#include "WatchFakes.h"

#include <QTest>

namespace {

// A window that records what the presenter did with it; a fade-out ends when the test says so.
struct FakeWindowLog {
    QPoint from, to;
    std::chrono::milliseconds slideTime{0};
    std::chrono::milliseconds fadeTime{0};
    int fadeOuts = 0;
    std::function<void()> fadeDone;
    std::function<void(bool)> answer;
    bool composited = true;
    bool alive = true;
};

class FakeWindow : public NoticeWindow
{
public:
    FakeWindow(std::shared_ptr<FakeWindowLog> log)
        : m_log(std::move(log))
    {}
    ~FakeWindow() override { m_log->alive = false; }
    QSize size() const override { return m_log->composited ? QSize(436, 136) : QSize(400, 100); }
    int margin() const override { return m_log->composited ? 18 : 0; }
    void slideIn(QPoint from, QPoint to, std::chrono::milliseconds time) override
    {
        m_log->from = from;
        m_log->to = to;
        m_log->slideTime = time;
    }
    void fadeOut(std::chrono::milliseconds time, std::function<void()> done) override
    {
        ++m_log->fadeOuts;
        m_log->fadeTime = time;
        m_log->fadeDone = std::move(done);
    }

private:
    std::shared_ptr<FakeWindowLog> m_log;
};

class FakeStage : public NoticeStage
{
public:
    std::optional<QRect> area = QRect(0, 25, 1920, 1055);
    bool compositing = true;
    QList<std::shared_ptr<FakeWindowLog>> windows;

    std::optional<QRect> availableArea() const override { return area; }
    bool composited() const override { return compositing; }
    std::unique_ptr<NoticeWindow> create(const TopNotice &, bool composited, std::function<void(bool)> answer) override
    {
        auto log = std::make_shared<FakeWindowLog>();
        log->composited = composited;
        log->answer = std::move(answer);
        windows.append(log);
        return std::make_unique<FakeWindow>(log);
    }
};

struct Rig {
    FakeClock clock;
    FakeStage *stage = new FakeStage;
    TopNoticePresenter presenter{std::unique_ptr<NoticeStage>(stage), clock};
    QStringList acted;

    TopNotice notice(const QString &name, std::optional<double> autoHide = 30.0)
    {
        TopNotice n;
        n.title = name;
        n.primary = QStringLiteral("Ja");
        n.secondary = QStringLiteral("Nein");
        n.onPrimary = [this, name] { acted.append(name + QStringLiteral(" primary")); };
        n.onSecondary = [this, name] { acted.append(name + QStringLiteral(" secondary")); };
        n.autoHide = autoHide;
        return n;
    }
    std::shared_ptr<FakeWindowLog> window(int i) { return stage->windows.at(i); }
};

} // namespace

class NoticePresenterTest : public QObject
{
    Q_OBJECT

private slots:
    // The card's top edge 8 points below the top of the available area, centred, with or without
    // the shadow margin; it slides down 40 points while it fades in.
    void placement_data()
    {
        QTest::addColumn<bool>("composited");
        QTest::addColumn<QPoint>("rest");
        QTest::newRow("with shadow margin") << true << QPoint((1920 - 436) / 2, 25 + 8 - 18);
        QTest::newRow("opaque") << false << QPoint((1920 - 400) / 2, 25 + 8);
    }

    void placement()
    {
        QFETCH(bool, composited);
        QFETCH(QPoint, rest);
        Rig rig;
        rig.stage->compositing = composited;
        rig.presenter.show(rig.notice(QStringLiteral("a")));
        QCOMPARE(rig.window(0)->composited, composited);
        QCOMPARE(rig.window(0)->to, rest);
        QCOMPARE(rig.window(0)->from, rest - QPoint(0, 40));
        QCOMPARE(rig.window(0)->slideTime, std::chrono::milliseconds(350));
        rig.presenter.dismiss();
        QCOMPARE(rig.window(0)->fadeTime, std::chrono::milliseconds(250));
    }

    // One at a time: the second waits until the first has faded out.
    void queue()
    {
        Rig rig;
        rig.presenter.show(rig.notice(QStringLiteral("a")));
        rig.presenter.show(rig.notice(QStringLiteral("b")));
        QCOMPARE(rig.stage->windows.size(), 1);
        QCOMPARE(rig.presenter.queued(), 1);
        rig.window(0)->answer(false);
        QCOMPARE(rig.acted, QStringList{"a secondary"});
        QCOMPARE(rig.stage->windows.size(), 1);
        rig.window(0)->fadeDone();
        QVERIFY(!rig.window(0)->alive);
        QCOMPARE(rig.stage->windows.size(), 2);
        QCOMPARE(rig.presenter.current()->title, QStringLiteral("b"));
        QCOMPARE(rig.presenter.queued(), 0);
    }

    // Auto-hide after its time; a notice without one stays.
    void autoHide()
    {
        Rig rig;
        rig.presenter.show(rig.notice(QStringLiteral("a"), 30.0));
        rig.clock.advance(29.9);
        QCOMPARE(rig.window(0)->fadeOuts, 0);
        rig.clock.advance(0.1);
        QCOMPARE(rig.window(0)->fadeOuts, 1);
        QVERIFY(rig.acted.isEmpty());
        rig.window(0)->fadeDone();

        rig.presenter.show(rig.notice(QStringLiteral("b"), std::nullopt));
        rig.clock.advance(3600);
        QCOMPARE(rig.window(1)->fadeOuts, 0);
        QVERIFY(rig.presenter.current());
    }

    // A button acts once; nothing acts while the notice fades out; a second dismissal during the
    // fade does nothing; an older auto-hide or fade-out never closes the next notice.
    void actsOnceAndOnlyOnItsOwnNotice()
    {
        Rig rig;
        rig.presenter.show(rig.notice(QStringLiteral("a"), 30.0));
        rig.presenter.show(rig.notice(QStringLiteral("b"), 30.0));
        auto first = rig.window(0);
        first->answer(true);
        first->answer(true);
        first->answer(false);
        QCOMPARE(rig.acted, QStringList{"a primary"});
        rig.presenter.dismiss();
        rig.clock.advance(30); // a's auto-hide comes during the fade
        QCOMPARE(first->fadeOuts, 1);
        auto fadeDone = first->fadeDone;
        fadeDone();
        auto second = rig.window(1);
        // The first notice's buttons and its fade-out's end, once more: nothing happens to b.
        first->answer(false);
        fadeDone();
        QCOMPARE(rig.acted, QStringList{"a primary"});
        QCOMPARE(second->fadeOuts, 0);
        QCOMPARE(rig.presenter.current()->title, QStringLiteral("b"));
        // b's own auto-hide is counted from its own presentation.
        rig.clock.advance(29.9);
        QCOMPARE(second->fadeOuts, 0);
        rig.clock.advance(0.1);
        QCOMPARE(second->fadeOuts, 1);
    }

    // Without a screen the notice is dropped and the next one is presented at once.
    void noScreen()
    {
        Rig rig;
        rig.stage->area.reset();
        rig.presenter.show(rig.notice(QStringLiteral("a")));
        QVERIFY(!rig.presenter.current());
        QVERIFY(rig.stage->windows.isEmpty());
        rig.presenter.dismiss();
        rig.stage->area = QRect(0, 0, 800, 600);
        rig.presenter.show(rig.notice(QStringLiteral("b")));
        QCOMPARE(rig.presenter.current()->title, QStringLiteral("b"));
        QCOMPARE(rig.window(0)->to, QPoint((800 - 436) / 2, 8 - 18));
    }

    // An action that shows a notice queues it behind its own.
    void actionThatShowsANotice()
    {
        Rig rig;
        TopNotice a = rig.notice(QStringLiteral("a"));
        a.onPrimary = [&rig] { rig.presenter.show(rig.notice(QStringLiteral("b"))); };
        rig.presenter.show(a);
        rig.window(0)->answer(true);
        QCOMPARE(rig.window(0)->fadeOuts, 1);
        QCOMPARE(rig.presenter.queued(), 1);
        rig.window(0)->fadeDone();
        QCOMPARE(rig.presenter.current()->title, QStringLiteral("b"));
    }
};

QTEST_GUILESS_MAIN(NoticePresenterTest)
#include "NoticePresenterTest.moc"

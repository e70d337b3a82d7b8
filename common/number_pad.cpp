/*
 * Provides the touch-or-mouse choice and the on-screen number pad. attachNumberPad puts an event
 * filter on an edit; a tap in the touch layout opens a TNumberPad holding the edit's text. Its
 * keys all go through press(), which changes FValue, closes the pad or shows the field's refusal.
 * An accepted value returns through typeInto, which raises the signals that typing would. padHead,
 * padKey and onTouchTap stand apart from TNumberPad so that other dialogs can use them.
 */
#include "common/number_pad.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDevice>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <optional>

namespace {
// Empty until setTouchLayout or the first touchLayout call fills it. The detected answer is then
// kept, so a touch screen plugged in later does not change the layout.
std::optional<bool> gTouch;
} // namespace

bool touchLayoutByDefault()
{
    for (const QInputDevice *d : QInputDevice::devices())
        if (d->type() == QInputDevice::DeviceType::TouchScreen)
            return true;
    const QScreen *s = QGuiApplication::primaryScreen();
    return s && s->geometry().width() <= 1366;
}

bool touchLayout()
{
    if (!gTouch)
        gTouch = touchLayoutByDefault();
    return *gTouch;
}

void setTouchLayout(bool on)
{
    gTouch = on;
}

std::function<QString(const QString &)> amountRefusal(const QString &refusal)
{
    return [refusal](const QString &v) {
        // An empty value counts as 0 and is accepted, matching the "0" the pad shows for it.
        const std::optional<TMoney> m = TMoney::parse(v.isEmpty() ? QStringLiteral("0") : v);
        return m && m->cents() >= 0 ? QString() : refusal;
    };
}

QList<TMoney> quickCashAmounts(TMoney due)
{
    QList<TMoney> out{due};
    for (const qint64 step : {1000, 5000, 10000}) {
        // Rounds up to a multiple of the step: 12.34 gives 20, 50 and 100. A due of zero or less
        // takes the step itself.
        const qint64 up = due.cents() <= 0 ? step : (due.cents() + step - 1) / step * step;
        // An amount already on a multiple moves to the next one, and repeats are dropped: 50.00
        // gives 50, 60 and 100, the last found by two steps but listed once.
        const TMoney amount = TMoney::fromCents(up == due.cents() ? up + step : up);
        if (!out.contains(amount))
            out << amount;
    }
    return out;
}

QLabel *padHead(QDialog *pad, QLayout *layout, const QString &name, int valuePointSize, int keySize)
{
    auto *caption = new QLabel(name, pad);
    caption->setObjectName(QStringLiteral("padName"));
    QFont f = caption->font();
    f.setPointSize(12);
    caption->setFont(f);
    layout->addWidget(caption);
    auto *value = new QLabel(pad);
    value->setObjectName(QStringLiteral("padValue"));
    value->setMinimumHeight(keySize);
    value->setStyleSheet(QStringLiteral("QLabel { background: white; border: 1px solid #999; padding: 0 8px; }"));
    f.setPointSize(valuePointSize);
    value->setFont(f);
    layout->addWidget(value);
    return value;
}

QPushButton *padKey(QDialog *pad, const QString &text, const QString &objectName, int pointSize, int keySize)
{
    auto *b = new QPushButton(text, pad);
    b->setObjectName(objectName);
    b->setMinimumSize(keySize, keySize);
    b->setFocusPolicy(Qt::NoFocus);
    QFont kf = b->font();
    kf.setPointSize(pointSize);
    b->setFont(kf);
    if (text == QStringLiteral("确定"))
        b->setStyleSheet(QStringLiteral("QPushButton { background: #1e9fff; color: white; }"));
    return b;
}

TNumberPad::TNumberPad(const TNumberField &field, const QString &value, QWidget *parent) : QDialog(parent), FField(field)
{
    setObjectName(QStringLiteral("numberPad"));
    setWindowTitle(field.name);
    auto *layout = new QVBoxLayout(this);
    FValueLabel = padHead(this, layout, field.name, 20, kKeySize);
    FValueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FRefusal = new QLabel(this);
    FRefusal->setObjectName(QStringLiteral("padRefusal"));
    FRefusal->setWordWrap(true);
    FRefusal->setStyleSheet(QStringLiteral("QLabel { color: #c62828; }"));
    FRefusal->hide();
    layout->addWidget(FRefusal);

    // The text on a key is also the command press() compares, so a caption changed here must be
    // changed there too.
    auto key = [this](const QString &text, const QString &name) {
        QPushButton *b = padKey(this, text, name, 16, kKeySize);
        connect(b, &QPushButton::clicked, this, [this, text] { press(text); });
        return b;
    };
    if (field.quickAmounts) {
        auto *quick = new QHBoxLayout;
        int i = 0;
        // toString writes a point and two decimals, as in "20.00"; press() knows a quick amount by
        // that point.
        for (const TMoney &amount : field.quickAmounts())
            quick->addWidget(key(amount.toString(), QStringLiteral("padQuick%1").arg(i++)));
        layout->addLayout(quick);
    }
    auto *grid = new QGridLayout;
    const char *digits[] = {"7", "8", "9", "4", "5", "6", "1", "2", "3"};
    for (int i = 0; i < 9; ++i)
        grid->addWidget(key(QString::fromUtf8(digits[i]), QStringLiteral("padKey%1").arg(QString::fromUtf8(digits[i]))), i / 3, i % 3);
    grid->addWidget(key(QStringLiteral("⌫"), QStringLiteral("padBack")), 0, 3);
    grid->addWidget(key(QStringLiteral("清除"), QStringLiteral("padClear")), 1, 3);
    grid->addWidget(key(QStringLiteral("取消"), QStringLiteral("padCancel")), 2, 3);
    grid->addWidget(key(QStringLiteral("0"), QStringLiteral("padKey0")), 3, 0, 1, 2);
    QPushButton *dot = key(QStringLiteral("."), QStringLiteral("padDot"));
    dot->setEnabled(field.decimals > 0);
    grid->addWidget(dot, 3, 2);
    grid->addWidget(key(QStringLiteral("确定"), QStringLiteral("padOk")), 3, 3);
    layout->addLayout(grid);
    // FFresh is still true after this, so the first digit replaces the value passed in.
    display(value.trimmed());
}

void TNumberPad::display(const QString &value)
{
    // FValue may be empty while the label shows "0"; value() then returns the empty text.
    FValue = value;
    FValueLabel->setText(value.isEmpty() ? QStringLiteral("0") : value);
}

QString TNumberPad::refusalShown() const
{
    // isHidden looks at the label's own hidden flag, so the answer is right even when the pad
    // itself is not on screen.
    return FRefusal->isHidden() ? QString() : FRefusal->text();
}

void TNumberPad::press(const QString &key)
{
    // A refusal lasts only until the next key, whichever it is.
    FRefusal->hide();
    FRefusal->clear();
    if (key == QStringLiteral("取消")) {
        reject();
        return;
    }
    if (key == QStringLiteral("确定")) {
        // A field without a refusal function accepts every value, the empty one included.
        const QString refused = FField.refusal ? FField.refusal(FValue) : QString();
        if (!refused.isEmpty()) {
            FRefusal->setText(refused);
            FRefusal->show();
            return;
        }
        accept();
        return;
    }
    if (key == QStringLiteral("清除")) {
        FFresh = false;
        display(QString());
        return;
    }
    if (key == QStringLiteral("⌫")) {
        FFresh = false;
        // Deleting edits the old value instead of replacing it: "12" becomes "1", and a 5 then
        // makes "15".
        display(FValue.left(std::max<qsizetype>(0, FValue.size() - 1)));
        return;
    }
    // The size test keeps the "." key itself out of this branch.
    if (key.contains(QLatin1Char('.')) && key.size() > 1) { // a quick amount
        FFresh = false;
        display(key);
        return;
    }
    // On a fresh pad showing "12", 5 gives "5" and "." gives "0.".
    QString v = FFresh ? QString() : FValue;
    FFresh = false;
    if (key == QStringLiteral(".")) {
        if (FField.decimals <= 0 || v.contains(QLatin1Char('.')))
            return;
        display((v.isEmpty() ? QStringLiteral("0") : v) + key);
        return;
    }
    // The limit of 12 characters includes the decimal point.
    if (key.size() != 1 || !key[0].isDigit() || v.size() >= 12)
        return;
    const qsizetype dot = v.indexOf(QLatin1Char('.'));
    // With two decimals, "1.25" has 4 - 1 - 1 = 2 digits after the point and takes no more.
    if (dot >= 0 && v.size() - dot - 1 >= FField.decimals)
        return; // no more decimals than the field takes
    // A lone "0" is replaced, so 0 then 5 reads "5", not "05".
    display(v == QStringLiteral("0") ? key : v + key);
}

namespace {
// Calls its function, instead of placing the cursor, when the edit is tapped in the touch layout.
class TTapOpener : public QObject {
public:
    // The edit is the filter's parent, so the filter goes when the edit does and FEdit never
    // outlives it.
    TTapOpener(QLineEdit *edit, std::function<void(QLineEdit *)> open) : QObject(edit), FEdit(edit), FOpen(std::move(open)) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // touchLayout() is asked at each event, so a later setTouchLayout applies to edits already
        // attached.
        if (watched == FEdit && touchLayout() && FEdit->isEnabled() && !FEdit->isReadOnly() && event->type() == QEvent::MouseButtonRelease) {
            FOpen(FEdit);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QLineEdit *FEdit;
    std::function<void(QLineEdit *)> FOpen;
};
} // namespace

void onTouchTap(QLineEdit *edit, std::function<void(QLineEdit *)> open)
{
    edit->installEventFilter(new TTapOpener(edit, std::move(open)));
}

void typeInto(QLineEdit *edit, const QString &value, bool enter)
{
    // setText does not emit textEdited, so it is emitted by hand, after the text is in place for
    // slots that read the edit.
    edit->setText(value);
    emit edit->textEdited(value);
    emit edit->editingFinished();
    if (enter)
        emit edit->returnPressed(); // as a keyboard's Enter: the field's own action follows
}

void attachNumberPad(QLineEdit *edit, TNumberField field)
{
    // The filter keeps its own copy of the field. Each tap builds a new pad, which calls
    // quickAmounts again, so the amounts can follow the current bill.
    onTouchTap(edit, [field = std::move(field)](QLineEdit *tapped) {
        auto *pad = new TNumberPad(field, tapped->text(), tapped->window());
        pad->setAttribute(Qt::WA_DeleteOnClose);
        // With the edit as context, the connection ends if the edit is destroyed while the pad is
        // open.
        QObject::connect(pad, &QDialog::accepted, tapped, [tapped, pad] { typeInto(tapped, pad->value(), false); });
        pad->open(); // modal to its window; the window goes on running
    });
}

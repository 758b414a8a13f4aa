#include "webbridge/ClickedLinkGate.h"

#include <QRandomGenerator>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

// Runs in a world of its own: the page cannot replace what it calls, read its key, or hear what
// it logs. Listening on the window in the capture phase from the document's creation, it hears
// every event before any listener of the page. Only input from the user is trusted, and of the
// clicks the engine dispatches only the one the user's own pointer release makes: a label's
// click forwarded to its control, the click of a form's button on Return in a text field, or of
// a control on Space or Return are no click on a link.
QString watcherSource(const QString &key)
{
    return QStringLiteral(R"JS((function () {
    var key = '%1';
    var next = 0;
    var press = null;    // the user's pointer press: its button and the link it is on
    var released = null; // the release whose click comes next, in the same task
    var current = null;  // the input being handled: its link, and the click on that link
    function isLink(node) {
        return (node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) && !!node.href;
    }
    function linkIn(path) {
        for (var i = 0; i < path.length; ++i) {
            if (isLink(path[i])) { return path[i]; }
        }
        return null;
    }
    // What Return or Space presses: a button, a box to tick, a summary; not a text field, nor
    // the page itself (Space scrolls it), nor a link (Return on it is its own input).
    function isControl(node) {
        if (isLink(node)) { return false; }
        if (node instanceof HTMLInputElement) {
            return ['button', 'submit', 'reset', 'checkbox', 'radio', 'image'].indexOf(node.type) >= 0;
        }
        return node instanceof HTMLButtonElement || node instanceof HTMLElement
            && (node.localName === 'summary' || node.getAttribute('role') === 'button') && !node.isContentEditable;
    }
    function report(link, click) {
        var input = ++next;
        var handled = current = { link: link, click: click, input: input };
        console.log(key + ' input ' + input + (click ? ' click' : ' key') + (link ? ' ' + link.href : ''));
        // The handling of a click ends with its dispatch, however the page stops it: when it is
        // back up at the window, or at the node where the page stopped it, once every listener
        // the page had there has run. Whatever runs later (the next frame, a message, a task
        // that was waiting) is no longer the user's input, though it may come before the task
        // below. A listener of ours comes after the page's on every node of the click's way (it
        // was added last), so it sees the click stopped there. Where the page stops it before
        // ours (at once, on a node of the way) or out of our sight, the end of its dispatch is
        // never seen: what the page asked for during the click is then refused.
        if (click) {
            var nodes = click.composedPath();
            var watch = function (event) {
                if (event !== click || handled.over) { return; }
                if (event.cancelBubble || event.currentTarget === window && event.eventPhase === Event.BUBBLING_PHASE) {
                    handled.over = true;
                    console.log(key + ' handled ' + input);
                }
            };
            nodes.forEach(function (node) {
                node.addEventListener(click.type, watch, true);
                node.addEventListener(click.type, watch, false);
            });
            handled.unwatch = function () {
                nodes.forEach(function (node) {
                    node.removeEventListener(click.type, watch, true);
                    node.removeEventListener(click.type, watch, false);
                });
            };
        }
        // After the input's own handling: whatever it started has been asked for, except the
        // engine's own navigation to a link whose click nobody cancelled, which may come later.
        setTimeout(function () {
            if (handled.unwatch) { handled.unwatch(); }
            var followed = !!handled.link && !!handled.click && !handled.click.defaultPrevented;
            if (current === handled) { current = null; }
            console.log(key + ' end ' + input + (followed ? ' followed' : ''));
        }, 0);
    }
    // A navigation the engine makes without asking the view (to an "about:" address, which
    // needs no loading) is refused here, before the page is left: the page stays as it was.
    if (window.navigation) {
        window.navigation.addEventListener('navigate', function (event) {
            var to = event.destination && event.destination.url || '';
            if (/^about:/i.test(to) && event.cancelable) {
                event.preventDefault();
                console.log(key + ' refused about');
            }
        }, true);
    }
    console.log(key + ' document');
    window.addEventListener('pointerdown', function (event) {
        released = null;
        press = event.isTrusted && (event.button === 0 || event.button === 1)
            ? { button: event.button, link: linkIn(event.composedPath()) } : null;
    }, true);
    window.addEventListener('pointerup', function (event) {
        if (!event.isTrusted) { return; }
        var pressed = press;
        press = null;
        if (!pressed || pressed.button !== event.button) { return; }
        var link = linkIn(event.composedPath());
        released = { button: event.button, link: link === pressed.link ? link : null };
        setTimeout(function () { released = null; }, 0);
    }, true);
    function click(event) {
        if (!event.isTrusted) {
            // A script's click during the user's input ends that input's handling: what it sets
            // off is the script's doing.
            if (current && !current.over) {
                current.over = true;
                console.log(key + ' handled ' + current.input);
            }
            return;
        }
        var link = linkIn(event.composedPath());
        if (!released || released.button !== event.button) {
            // The click Return on a focused link makes.
            if (current && current.link && !current.click && event.type === 'click' && link === current.link
                && event.composedPath()[0] === link) {
                current.click = event;
            }
            return;
        }
        var release = released;
        released = null;
        report(link && link === release.link ? link : null, event);
    }
    window.addEventListener('click', click, true);
    window.addEventListener('auxclick', click, true);
    // Return on a focused link follows it (on the key's press); on a button it clicks it (on the
    // character). Space clicks a control when the key comes up. Other keys are typing.
    window.addEventListener('keydown', function (event) {
        if (!event.isTrusted || event.key !== 'Enter' || event.isComposing) { return; }
        var target = event.composedPath()[0];
        if (isLink(target)) { report(target, null); }
    }, true);
    window.addEventListener('keypress', function (event) {
        if (!event.isTrusted || event.key !== 'Enter') { return; }
        var target = event.composedPath()[0];
        if (isControl(target)) { report(null, null); }
    }, true);
    window.addEventListener('keyup', function (event) {
        if (!event.isTrusted || event.key !== ' ') { return; }
        var target = event.composedPath()[0];
        if (isControl(target)) { report(null, null); }
    }, true);
})();)JS")
        .arg(key);
}

} // namespace

ClickedLinkGate::ClickedLinkGate(QWebEnginePage *page) : QObject(page)
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    for (quint32 word : words)
        m_key += QString::number(word, 16).rightJustified(8, QLatin1Char('0'));

    QWebEngineScript script;
    script.setName(QStringLiteral("orvinta-clicked-link"));
    script.setSourceCode(watcherSource(m_key));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    page->scripts().insert(script);
}

bool ClickedLinkGate::takeConsoleMessage(const QString &message)
{
    if (!message.startsWith(m_key + QLatin1Char(' ')))
        return false;
    const QString rest = message.mid(m_key.size() + 1);
    const QString kind = rest.section(QLatin1Char(' '), 0, 0);
    if (kind == QLatin1String("document")) {
        // A new document counts its inputs afresh: nothing of the one before stays.
        m_input = 0;
        m_click = 0;
        m_clickEnded = false;
        answerHeld(0, false);
        return true;
    }
    if (kind == QLatin1String("refused")) {
        if (m_refusedInPage)
            m_refusedInPage(QUrl(QStringLiteral("about:blank")));
        return true;
    }
    const int input = rest.section(QLatin1Char(' '), 1, 1).toInt();
    if (kind == QLatin1String("input") && input > 0) {
        // A new input of the user: whatever the one before let out is over.
        m_input = input;
        m_inputIsClick = rest.section(QLatin1Char(' '), 2, 2) == QLatin1String("click");
        m_click = 0;
        m_clickEnded = false;
        const QString link = rest.section(QLatin1Char(' '), 3);
        if (!link.isEmpty()) {
            m_link = QUrl(link, QUrl::StrictMode);
            if (m_link.isValid())
                m_click = input;
        }
    } else if (kind == QLatin1String("handled") && input > 0) {
        // The click's own handling is over; its link stays until the end below. What the page
        // asked for during it was asked for in the user's input.
        if (input == m_input)
            m_input = 0;
        answerHeld(input, true);
    } else if (kind == QLatin1String("end") && input > 0) {
        // A click whose handling was not seen to end (the page stopped it out of sight) grants
        // nothing: what the page asked for may have come after it.
        answerHeld(input, false);
        // A followed link stays for the engine's own navigation to it, which for some addresses
        // (a mail link) comes after the handling; nothing else may take it any more.
        if (input == m_click && rest.section(QLatin1Char(' '), 2) == QLatin1String("followed"))
            m_clickEnded = true;
        else if (input == m_click)
            m_click = 0;
        if (input == m_input)
            m_input = 0;
    }
    return true;
}

bool ClickedLinkGate::take(const QUrl &url)
{
    if (m_click == 0 || url.toString(QUrl::FullyEncoded) != m_link.toString(QUrl::FullyEncoded))
        return false;
    m_click = 0;
    return true;
}

std::optional<QUrl> ClickedLinkGate::takeAny()
{
    if (m_click == 0 || m_clickEnded)
        return std::nullopt;
    m_click = 0;
    return m_link;
}

void ClickedLinkGate::askUserInput(std::function<void(bool)> answer)
{
    if (m_input == 0) {
        answer(false);
        return;
    }
    const int input = m_input;
    m_input = 0;
    if (!m_inputIsClick) {
        answer(true);
        return;
    }
    m_held.append({input, std::move(answer)});
}

void ClickedLinkGate::answerHeld(int input, bool granted)
{
    // Answered outside the list: an answer may ask again.
    QList<Held> due;
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (input == 0 || it->input == input) {
            due.append(std::move(*it));
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
    for (Held &held : due)
        held.answer(granted && input != 0);
}

/*
 * Tracks which navigations and requests of a page follow directly from the user's own input. The
 * constructor inserts a script into the page's main frame that reports each input as a console
 * message prefixed with a random key. Whoever receives the page's console messages must pass them
 * to takeConsoleMessage, which updates the current input, the clicked link and the questions held
 * for an input. take and takeAny let the caller use up the clicked link once for a navigation.
 * askUserInput holds a caller's question until that input's handling is reported over or ended,
 * and a new document drops all of this state.
 */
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
    // The script logs messages after the key and a space: "document", "input N click|key [href]",
    // "handled N", "end N [followed]" and "refused about". N counts inputs from 1 in each
    // document. The key holds hex digits only, so putting it between the quotes cannot end the
    // string.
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
    // What the engine clicks when a key presses it: Return a button, Space also a box to tick.
    // A control of the page's own making (role "button") is clicked by the page, if at all.
    function engineClicks(node, space) {
        if (node instanceof HTMLInputElement) {
            return (space ? ['button', 'submit', 'reset', 'checkbox', 'radio', 'image']
                          : ['button', 'submit', 'reset', 'image']).indexOf(node.type) >= 0;
        }
        return node instanceof HTMLButtonElement || node instanceof HTMLElement && node.localName === 'summary';
    }
    // Calls `over` once the event's dispatch is seen to end: when it is back up at the window,
    // or at the node where the page stopped it, once every listener the page had there has run.
    // A listener of ours comes after the page's on every node of the event's way (it was added
    // last), so it sees the event stopped there. Answers the function that stops watching.
    function watchDispatch(target, over) {
        var nodes = target.composedPath();
        var done = false;
        var watch = function (event) {
            if (event !== target || done) { return; }
            if (event.cancelBubble || event.currentTarget === window && event.eventPhase === Event.BUBBLING_PHASE) {
                done = true;
                over();
            }
        };
        nodes.forEach(function (node) {
            node.addEventListener(target.type, watch, true);
            node.addEventListener(target.type, watch, false);
        });
        return function () {
            nodes.forEach(function (node) {
                node.removeEventListener(target.type, watch, true);
                node.removeEventListener(target.type, watch, false);
            });
        };
    }
    function handledOver(handled) {
        if (handled.over) { return; }
        handled.over = true;
        console.log(key + ' handled ' + handled.input);
    }
    // `key`: the key event of a key input; `clicked`: the engine clicks its target after it.
    function report(link, click, keyEvent, clicked) {
        var input = ++next;
        var handled = current = { link: link, click: click, input: input, unwatch: [] };
        console.log(key + ' input ' + input + (click ? ' click' : ' key') + (link ? ' ' + link.href : ''));
        // The handling of an input ends with its dispatch, however the page stops it. Whatever
        // runs later (the next frame, a message, a task that was waiting) is no longer the
        // user's input, though it may come before the task below. Where the page stops the
        // event before ours (at once, on a node of the way) or out of our sight, the end of its
        // dispatch is never seen: what the page asked for during it is then refused.
        if (click) {
            handled.unwatch.push(watchDispatch(click, function () { handledOver(handled); }));
        }
        // A key's handling goes on into the click the engine makes of it, which comes after the
        // key's own dispatch (unless the page prevented it): it ends where that click's
        // dispatch ends, or with the key's own when no click follows.
        if (keyEvent) {
            handled.keyTarget = keyEvent.composedPath()[0];
            handled.clicked = clicked;
            handled.unwatch.push(watchDispatch(keyEvent, function () {
                if (!clicked || keyEvent.defaultPrevented) { handledOver(handled); }
            }));
        }
        // After the input's own handling: whatever it started has been asked for, except the
        // engine's own navigation to a link whose click nobody cancelled, which may come later.
        setTimeout(function () {
            handled.unwatch.forEach(function (unwatch) { unwatch(); });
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
            if (current) { handledOver(current); }
            return;
        }
        var link = linkIn(event.composedPath());
        if (!released || released.button !== event.button) {
            // The click a key makes of its control, or Return of a focused link: the key's
            // handling goes on until this click's dispatch ends.
            var keyed = current;
            if (keyed && keyed.clicked && !keyed.click && !keyed.over && event.type === 'click'
                && event.composedPath()[0] === keyed.keyTarget) {
                keyed.click = event;
                keyed.unwatch.push(watchDispatch(event, function () { handledOver(keyed); }));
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
        if (isLink(target)) { report(target, null, event, true); }
    }, true);
    window.addEventListener('keypress', function (event) {
        if (!event.isTrusted || event.key !== 'Enter') { return; }
        var target = event.composedPath()[0];
        if (isControl(target)) { report(null, null, event, engineClicks(target, false)); }
    }, true);
    window.addEventListener('keyup', function (event) {
        if (!event.isTrusted || event.key !== ' ') { return; }
        var target = event.composedPath()[0];
        if (isControl(target)) { report(null, null, event, engineClicks(target, true)); }
    }, true);
})();)JS")
        .arg(key);
}

} // namespace

// The gate is a child of the page and so lives as long as the page does.
ClickedLinkGate::ClickedLinkGate(QWebEnginePage *page) : QObject(page)
{
    // Four random 32-bit words, each written as 8 hex digits with leading zeros (0x1a becomes
    // "0000001a"), make a 32-character key.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    for (quint32 word : words)
        m_key += QString::number(word, 16).rightJustified(8, QLatin1Char('0'));

    QWebEngineScript script;
    script.setName(QStringLiteral("orvinta-clicked-link"));
    script.setSourceCode(watcherSource(m_key));
    // The script is injected at document creation, so its listeners are in place before any script
    // of the page runs. It runs in the application world, apart from the page's scripts. It runs
    // on the main frame only, so inputs inside subframes are never reported.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    // Each new document of the main frame runs the script again, so every document starts with a
    // "document" message.
    page->scripts().insert(script);
}

bool ClickedLinkGate::takeConsoleMessage(const QString &message)
{
    // Messages without the key are left to the caller (false); every keyed message is consumed,
    // even one of an unknown kind.
    if (!message.startsWith(m_key + QLatin1Char(' ')))
        return false;
    const QString rest = message.mid(m_key.size() + 1);
    const QString kind = rest.section(QLatin1Char(' '), 0, 0);
    if (kind == QLatin1String("document")) {
        // A new document counts its inputs afresh: nothing of the one before stays.
        m_input = 0;
        m_click = 0;
        m_clickEnded = false;
        // Every question still held is answered no.
        answerHeld(0, false);
        return true;
    }
    if (kind == QLatin1String("refused")) {
        // The script reports only that an about: navigation was refused, not its address, so the
        // callback, if set, is always given about:blank.
        if (m_refusedInPage)
            m_refusedInPage(QUrl(QStringLiteral("about:blank")));
        return true;
    }
    // A malformed number reads as 0, which every branch below ignores.
    const int input = rest.section(QLatin1Char(' '), 1, 1).toInt();
    if (kind == QLatin1String("input") && input > 0) {
        // A new input of the user: whatever the one before let out is over.
        m_input = input;
        // A new input drops any clicked link left by the one before, even a followed link still
        // waiting for its navigation.
        m_click = 0;
        m_clickEnded = false;
        const QString link = rest.section(QLatin1Char(' '), 3);
        // Return on a focused link also carries the link, so a key input can record a clicked link
        // too. An invalid link leaves m_click at 0, so there is nothing to take.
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
    // The link must match in fully encoded form, and a match uses it up, so one click allows one
    // navigation.
    if (m_click == 0 || url.toString(QUrl::FullyEncoded) != m_link.toString(QUrl::FullyEncoded))
        return false;
    m_click = 0;
    return true;
}

std::optional<QUrl> ClickedLinkGate::takeAny()
{
    // Hands over whatever link was clicked, without comparing addresses, only while that click's
    // handling is still going on; the link is used up here too.
    if (m_click == 0 || m_clickEnded)
        return std::nullopt;
    m_click = 0;
    return m_link;
}

void ClickedLinkGate::askUserInput(std::function<void(bool)> answer)
{
    // Outside a user input the answer is no, and it is given at once, before askUserInput returns.
    if (m_input == 0) {
        answer(false);
        return;
    }
    const int input = m_input;
    // Claiming the input means a second question during the same input is answered no at once. The
    // held answer comes from a later "handled" (yes), "end" (no) or new document (no). For
    // example, a question asked during input 5 is answered yes if "handled 5" arrives first.
    m_input = 0;
    m_held.append({input, std::move(answer)});
}

void ClickedLinkGate::answerHeld(int input, bool granted)
{
    // Answered outside the list: an answer may ask again.
    QList<Held> due;
    for (auto it = m_held.begin(); it != m_held.end();) {
        // Input 0 selects every held question.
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

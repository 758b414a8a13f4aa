#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

// The text of the editor page as the page last posted it. The page numbers every text it posts
// and sends it whole only after a text was put in place; an edit comes as the change from the text
// before: where it starts, how many characters it removes and what it inserts, made against the
// text of a given number and length. A change that does not fit the text held here (a post lost,
// a page reloaded) is refused, and nothing is held until the page sends the text whole again.
class EditorTextMirror
{
public:
    enum class Outcome {
        Held,     // the body was a text or a change of the held text, now held
        Refused,  // a change that does not fit the held text: the page must send the text whole
        Ignored,  // not a text from the editor page
    };

    // Takes one posted text: `{text, content}` whole, or `{text, base, length, start, removed,
    // inserted}` as a change; a bare string is a whole text without a number.
    Outcome take(const QJsonValue &body);

    // The held text when it is the one numbered `number`.
    std::optional<QString> textNumbered(qint64 number) const;
    const std::optional<QString> &text() const { return m_text; }
    qint64 number() const { return m_number; }
    void clear();

private:
    std::optional<QString> m_text;
    // 0: the held text has no number
    qint64 m_number = 0;
};

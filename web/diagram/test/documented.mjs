// The sequence-diagram examples the two notations' references show, one per example, in the order of the
// reference pages. Names and free texts are our own; every statement form and its punctuation is kept.
// `source`: the page and section the example stands for. `messages` / `participants`: counts where the
// example makes them plain. `unsupported`: a documented form the page leaves out; the error names its line.

const M = 'mermaid', P = 'plantuml';
const mmd = (source, body, more = {}) => ({ notation: M, source: `mermaid sequence page / ${source}`, text: `sequenceDiagram\n${body}\n`, ...more });
const puml = (source, body, more = {}) => ({ notation: P, source: `plantuml sequence guide / ${source}`, text: `@startuml\n${body}\n@enduml\n`, ...more });

export const EXAMPLES = [
  // ---- the Mermaid-style reference page ------------------------------------------------------------
  mmd('introduction', `    Ann->>Jon: Good morning Jon, all well?
    Jon-->>Ann: Very well!
    Ann-)Jon: Talk soon!`, { messages: 3, participants: 2 }),
  mmd('participants', `    participant Ann
    participant Ben
    Ben->>Ann: Hi Ann
    Ann->>Ben: Hi Ben`, { messages: 2, participants: 2 }),
  mmd('actors', `    actor Ann
    actor Ben
    Ann->>Ben: Hi Ben
    Ben->>Ann: Hi Ann`, { messages: 2, participants: 2 }),
  ...['boundary', 'control', 'entity', 'database', 'collections', 'queue'].map(type =>
    mmd(`${type}`, `    participant Ann@{ "type" : "${type}" }
    participant Ben
    Ann->>Ben: Ask through the ${type}
    Ben->>Ann: Answer`, { messages: 2, participants: 2 })),
  mmd('aliases', `    participant A as Ann
    participant J as Jon
    A->>J: Good morning Jon, all well?
    J->>A: Very well!`, { messages: 2, participants: 2 }),
  mmd('aliases / external alias in the participant data', `    participant Gate@{ "type": "boundary", "alias": "Front Gate" }
    participant Keys@{ "type": "control", "alias": "Key Keeper" }
    participant Store@{ "type": "database", "alias": "Member Store" }
    Gate->>Keys: Sign-in asked
    Keys->>Store: Look up member
    Store-->>Keys: Member found
    Keys-->>Gate: Pass issued`, { messages: 4, participants: 3 }),
  mmd('aliases / inline alias', `    participant Gate@{ "type": "boundary" } as Front Gate
    participant Keys@{ "type": "control" } as Key Keeper
    participant Store@{ "type": "database" } as Member Store
    Gate->>Keys: Sign-in asked
    Keys->>Store: Look up member
    Store-->>Keys: Member found
    Keys-->>Gate: Pass issued`, { messages: 4, participants: 3 }),
  mmd('aliases / alias precedence', `    participant Gate@{ "type": "boundary", "alias": "Inner Name" } as Outer Name
    participant Keys@{ "type": "control", "alias": "Key Keeper" }
    Gate->>Keys: Sign-in asked
    Keys-->>Gate: Pass issued`, { messages: 2, participants: 2 }),
  mmd('actor creation and destruction', `    Ann->>Ben: Morning Ben, all fine?
    Ben->>Ann: Fine, thanks. You?
    create participant Cody
    Ann->>Cody: Hey Cody!
    create actor D as Dora
    Cody->>D: Hey!
    destroy Cody
    Ann-xCody: Too many of us
    destroy Ben
    Ben->>Ann: Fair enough`, { messages: 6, participants: 4 }),
  mmd('grouping / box', `    box Purple Ann & Jon
    participant A
    participant J
    end
    box Second Team
    participant B
    participant C
    end
    A->>J: Morning Jon, all fine?
    J->>A: Very!
    A->>B: Morning Ben, how is Cory?
    B->>C: Morning Cory, all fine?`, { messages: 4, participants: 4 }),
  mmd('grouping / box with a colour and a description', `    box Aqua Team label
    participant A
    participant B
    end
    A->>B: x`, { messages: 1, participants: 2 }),
  mmd('grouping / box without a description', `    box Team without colour
    participant A
    participant B
    end
    A->>B: x`, { messages: 1, participants: 2 }),
  mmd('grouping / box with rgb', `    box rgb(33,66,99)
    participant A
    participant B
    end
    A->>B: x`, { messages: 1, participants: 2 }),
  mmd('grouping / box with rgba', `    box rgba(33,66,99,0.5)
    participant A
    participant B
    end
    A->>B: x`, { messages: 1, participants: 2 }),
  mmd('grouping / box named like a colour', `    box transparent Aqua
    participant A
    participant B
    end
    A->>B: x`, { messages: 1, participants: 2 }),
  mmd('messages / arrow types', `    A->B: solid, no head
    A-->B: dotted, no head
    A->>B: solid, head
    A-->>B: dotted, head
    A<<->>B: solid, both heads
    A<<-->>B: dotted, both heads
    A-xB: solid, cross
    A--xB: dotted, cross
    A-)B: solid, open head
    A--)B: dotted, open head`, { messages: 10, participants: 2 }),
  mmd('messages / bidirectional arrows', `    participant Ann
    participant Jon
    Ann<<->>Jon: Morning Jon, all fine?
    Ann<<-->>Jon: Ann, I hear you!`, { messages: 2, participants: 2 }),
  mmd('messages / central connections', `    participant Ann
    participant Jon
    Ann->>()Jon: Morning Jon
    Ann()->>Jon: All fine?
    Jon()->>()Ann: Very!`, { messages: 3, participants: 2 }),
  mmd('activations', `    Ann->>Jon: Morning Jon, all fine?
    activate Jon
    Jon-->>Ann: Very!
    deactivate Jon`, { messages: 2, participants: 2 }),
  mmd('activations / shortcut', `    Ann->>+Jon: Morning Jon, all fine?
    Jon-->>-Ann: Very!`, { messages: 2, participants: 2 }),
  mmd('activations / stacked', `    Ann->>+Jon: Morning Jon, all fine?
    Ann->>+Jon: Jon, do you hear me?
    Jon-->>-Ann: Ann, I hear you!
    Jon-->>-Ann: All very well!`, { messages: 4, participants: 2 }),
  mmd('notes', `    participant Jon
    Note right of Jon: A note's text`, { messages: 0, participants: 1 }),
  mmd('notes / over two', `    Ann->Jon: Morning Jon, all fine?
    Note over Ann,Jon: The usual exchange`, { messages: 1, participants: 2 }),
  mmd('line breaks', `    Ann->Jon: Morning Jon,<br/>all fine?
    Note over Ann,Jon: The usual exchange<br/>on two lines`, { messages: 1, participants: 2 }),
  mmd('line breaks in participant names', `    participant Ann as Ann<br/>Miller
    Note right of Ann: Ann's note<br/>on two lines`, { messages: 0, participants: 1 }),
  mmd('loops', `    Ann->Jon: Morning Jon, all fine?
    loop Each minute
        Jon-->Ann: Very!
    end`, { messages: 2, participants: 2 }),
  mmd('alt', `    Ann->>Ben: Morning Ben, all fine?
    alt is ill
        Ben->>Ann: Not great :(
    else is fine
        Ben->>Ann: Fresh as a flower
    end
    opt Extra answer
        Ben->>Ann: Kind of you to ask
    end`, { messages: 4, participants: 2 }),
  mmd('parallel', `    par Ann to Ben
        Ann->>Ben: Hello all!
    and Ann to Jon
        Ann->>Jon: Hello all!
    end
    Ben-->>Ann: Hi Ann!
    Jon-->>Ann: Hi Ann!`, { messages: 4, participants: 3 }),
  mmd('parallel / nested', `    par Ann to Ben
        Ann->>Ben: Please help Jon
    and Ann to Jon
        Ann->>Jon: Needed by today
        par Jon to Cory
            Jon->>Cory: Can it be today?
        and Jon to Dora
            Jon->>Dora: Can you help today?
        end
    end`, { messages: 4, participants: 5 }),
  mmd('critical region', `    critical Open a link to the store
        Worker-->Store: connect
    option Link timed out
        Worker-->Worker: Record the failure
    option Keys refused
        Worker-->Worker: Record another failure
    end`, { messages: 3, participants: 2 }),
  mmd('critical region without options', `    critical Open a link to the store
        Worker-->Store: connect
    end`, { messages: 1, participants: 2 }),
  mmd('break', `    Guest-->Desk: Book a room
    Desk-->Rooms: Start the booking
    break when the booking fails
        Desk-->Guest: report the failure
    end
    Desk-->Bills: Start the billing`, { messages: 4, participants: 4 }),
  mmd('background highlighting', `    participant Ann
    participant Jon

    rect rgb(191, 223, 255)
    note right of Ann: Ann calls Jon.
    Ann->>+Jon: Morning Jon, all fine?
    rect rgb(200, 150, 255)
    Ann->>+Jon: Jon, do you hear me?
    Jon-->>-Ann: Ann, I hear you!
    end
    Jon-->>-Ann: Feeling fine!
    end
    Ann ->>+ Jon: Up for the match tonight?
    Jon -->>- Ann: Sure! See you there.`, { messages: 6, participants: 2 }),
  mmd('background highlighting / rgba', `    rect rgba(0, 0, 255, .1)
    Ann->>Jon: x
    end`, { messages: 1, participants: 2 }),
  mmd('comments', `    Ann->>Jon: Morning Jon, all fine?
    %% a remark nobody sees
    Jon-->>Ann: Very!`, { messages: 2, participants: 2 }),
  mmd('entity codes to escape characters', `    A->>B: I #9829; you!
    B->>A: I #9829; you #infin; times over!`, { messages: 2, participants: 2 }),
  mmd('sequence numbers', `    autonumber
    Ann->>Jon: Morning Jon, all fine?
    loop Checkup
        Jon->>Jon: Fight the worries
    end
    Note right of Jon: Calm thoughts!
    Jon-->>Ann: Very!
    Jon->>Ben: And you?
    Ben-->>Jon: Splendid!`, { messages: 5, participants: 3 }),
  mmd('actor menus', `    participant Ann
    participant Jon
    link Ann: Board @ https://board.example.org/ann
    link Ann: Notes @ https://notes.example.org/ann
    link Jon: Board @ https://board.example.org/jon
    link Jon: Notes @ https://notes.example.org/jon
    Ann->>Jon: Morning Jon, all fine?
    Jon-->>Ann: Very!
    Ann-)Jon: Talk soon!`, { messages: 3, participants: 2 }),
  mmd('actor menus / advanced syntax', `    participant Ann
    participant Jon
    links Ann: {"Board": "https://board.example.org/ann", "Notes": "https://notes.example.org/ann"}
    links Jon: {"Board": "https://board.example.org/jon", "Notes": "https://notes.example.org/jon"}
    Ann->>Jon: Morning Jon, all fine?
    Jon-->>Ann: Very!
    Ann-)Jon: Talk soon!`, { messages: 3, participants: 2 }),
  { notation: M, source: 'mermaid syntax reference / front matter with a title and settings', text: `---
title: A morning exchange
config:
  theme: forest
  sequence:
    mirrorActors: false
---
sequenceDiagram
    Ann->>Jon: Good morning Jon
    Jon-->>Ann: Morning!
`, messages: 2, participants: 2 },
  { notation: M, source: 'mermaid syntax reference / directives', text: `%%{init: { "sequence": { "mirrorActors": false } } }%%
sequenceDiagram
    Ann->>Jon: Good morning Jon
    Jon-->>Ann: Morning!
`, messages: 2, participants: 2 },

  // ---- the PlantUML-style guide -------------------------------------------------------------------
  puml('basic examples', `Ann -> Ben: Sign-in request
Ben --> Ann: Sign-in answer

Ann -> Ben: Second sign-in request
Ann <-- Ben: Second sign-in answer`, { messages: 4, participants: 2 }),
  puml('declaring participant', `participant Part as Foo
actor       Person as Foo1
boundary    Edge as Foo2
control     Steer as Foo3
entity      Thing as Foo4
database    Store as Foo5
collections Heap as Foo6
queue       Line as Foo7
Foo -> Foo1 : To actor
Foo -> Foo2 : To boundary
Foo -> Foo3 : To control
Foo -> Foo4 : To entity
Foo -> Foo5 : To database
Foo -> Foo6 : To collections
Foo -> Foo7: To queue`, { messages: 7, participants: 8 }),
  puml('declaring participant / rename and colour', `actor Ben #red
' actor and participant differ
' only in their drawing
participant Ann
participant "My name is rather\\nlong indeed" as L #99FF99
/' Also possible:
   participant L as "My name is rather\\nlong indeed" #99FF99
  '/

Ann->Ben: Sign-in request
Ben->Ann: Sign-in answer
Ben->L: Record the exchange`, { messages: 3, participants: 3 }),
  puml('declaring participant / order', `participant Final order 30
participant Centre order 20
participant Opening order 10`, { messages: 0, participants: 3 }),
  puml('declaring participant on several lines', `participant Part [
    =Heading
    ----
    ""Subheading""
]

participant Ben

Part -> Ben`, { messages: 1, participants: 2 }),
  puml('use non-letters in participants', `participant Ann
participant "Ben()" #99FF99
Ann -> "Ben()" : Hi
"Ben()" -> "A name that is\\nrather long" as Long
' also possible:
' "Ben()" -> Long as "A name that is\\nrather long"
Long --> "Ben()" : fine`, { messages: 3, participants: 3 }),
  puml('message to self', `participant Ann
Ann -> Ann: A signal to oneself.\\nIt also shows\\ntext on several \\nlines`, { messages: 1, participants: 1 }),
  puml('message to self / to the left', `participant Ann
Ann <- Ann: A signal to oneself.\\nIt also shows\\ntext on several \\nlines`, { messages: 1, participants: 1 }),
  puml('text alignment', `skinparam sequenceMessageAlign right
Ben -> Ann : Ask
Ann -> Ben : Reply`, { messages: 2, participants: 2 }),
  puml('text alignment / response below the arrow', `skinparam responseMessageBelowArrow true
Ben -> Ann : hi
Ben <- Ann : fine`, { messages: 2, participants: 2 }),
  puml('change arrow style', `Ben ->x Ann
Ben -> Ann
Ben ->> Ann
Ben -\\ Ann
Ben \\\\- Ann
Ben //-- Ann

Ben ->o Ann
Ben o\\\\-- Ann

Ben <-> Ann
Ben <->o Ann`, { messages: 10, participants: 2 }),
  puml('change arrow colour', `Ben -[#red]> Ann : hi
Ann -[#0000FF]->Ben : fine`, { messages: 2, participants: 2 }),
  puml('message sequence numbering', `autonumber
Ben -> Ann : Sign-in request
Ben <- Ann : Sign-in answer`, { messages: 2, participants: 2 }),
  puml('message sequence numbering / start and step', `autonumber
Ben -> Ann : Sign-in request
Ben <- Ann : Sign-in answer

autonumber 15
Ben -> Ann : Second sign-in request
Ben <- Ann : Second sign-in answer

autonumber 40 10
Ben -> Ann : Third sign-in request
Ben <- Ann : Third sign-in answer`, { messages: 6, participants: 2 }),
  puml('message sequence numbering / format', `autonumber "<b>[000]"
Ben -> Ann : Sign-in request
Ben <- Ann : Sign-in answer

autonumber 15 "<b>(<u>##</u>)"
Ben -> Ann : Second sign-in request
Ben <- Ann : Second sign-in answer

autonumber 40 10 "<font color=red><b>Message 0  "
Ben -> Ann : Third sign-in request
Ben <- Ann : Third sign-in answer`, { messages: 6, participants: 2 }),
  puml('message sequence numbering / stop and resume', `autonumber 10 10 "<b>[000]"
Ben -> Ann : Sign-in request
Ben <- Ann : Sign-in answer

autonumber stop
Ben -> Ann : dummy

autonumber resume "<font color=red><b>Message 0  "
Ben -> Ann : Second sign-in request
Ben <- Ann : Second sign-in answer

autonumber stop
Ben -> Ann : dummy

autonumber resume 1 "<font color=blue><b>Message 0  "
Ben -> Ann : Third sign-in request
Ben <- Ann : Third sign-in answer`, { messages: 8, participants: 2 }),
  puml('message sequence numbering / several levels', `autonumber 1.1.1
Ann -> Ben: Sign-in request
Ben --> Ann: Answer

autonumber inc A
'Now we have 2.1.1
Ann -> Ben: Second sign-in request
Ben --> Ann: Answer

autonumber inc B
'Now we have 2.2.1
Ann -> Ben: Second sign-in request
Ben --> Ann: Answer

autonumber inc A
'Now we have 3.1.1
Ann -> Ben: Second sign-in request
autonumber inc B
'Now we have 3.2.1
Ben --> Ann: Answer`, { messages: 8, participants: 2 }),
  puml('message sequence numbering / the number in a text', `autonumber 10
Ann -> Ben
note right
  the <U+0025>autonumber<U+0025> is now %autonumber%
end note
Ben --> Ann: (%autonumber%)  Answer`, { messages: 2, participants: 2 }),
  puml('page title, header and footer', `header Top of page
footer Page %page% of %lastpage%

title Sample heading

Ann -> Ben : message 1
Ann -> Ben : message 2`, { messages: 2, participants: 2 }),
  puml('splitting diagrams', `Ann -> Ben : message 1
Ann -> Ben : message 2

newpage

Ann -> Ben : message 3
Ann -> Ben : message 4

newpage A heading for the\\nlast page

Ann -> Ben : message 5
Ann -> Ben : message 6`, { messages: 6, participants: 2 }),
  puml('grouping message', `Ann -> Ben: Sign-in request

alt good case

    Ben -> Ann: Sign-in accepted

else some failure

    Ben -> Ann: Sign-in refused

else another failure

   Ben -> Log : Record the attempt
   Log --> Ben : Recorded

   group Our own label
   Ann -> Log : Begin recording
   loop 1000 times
       Ann -> Ben: DNS attack
   end
   Ann -> Log : Stop recording
   end

end`, { messages: 8, participants: 3 }),
  puml('secondary group label', `Ann -> Ben: Sign-in request
Ben -> Ann: Sign-in refused
Ann -> Log : Begin recording

group Our own label [Our second label]
    Ann -> Log : Begin recording
    loop 1000 times
        Ann -> Ben: DNS attack
    end
    Ann -> Log : Stop recording
end`, { messages: 6, participants: 3 }),
  puml('notes on messages', `Ann->Ben : hi
note left: a first note

Ben->Ann : fine
note right: a second note

Ben->Ben : I do something
note left
a note
can also be written
on several lines
end note`, { messages: 3, participants: 2 }),
  puml('some other notes', `participant Ann
participant Ben
note left of Ann #aqua
A note that is shown
left of Ann.
end note

note right of Ann: A note right of Ann.

note over Ann: A note over Ann.

note over Ann, Ben #FFAAAA: A note\\n over both Ann and Ben.

note over Ben, Ann
A note over both,
on two lines.
end note`, { messages: 0, participants: 2 }),
  puml('changing notes shape', `caller -> server : conReq
hnote over caller : waiting
caller <- server : conConf
rnote over server
 "r" as rectangle
 "h" as hexagon
endrnote
rnote over server
 a note
 on several lines
endrnote
hnote over caller
 a note
 on several lines
endhnote`, { messages: 2, participants: 2 }),
  puml('note over all participants', `Ann->Ben:m1
Ben->Cory:m2
note across: A note spanning everyone`, { messages: 2, participants: 3 }),
  puml('note over all participants / on several lines', `Ann->Ben:m1
note across
  A note spanning
  everyone
end note
Ben->Ann:m2`, { messages: 2, participants: 2 }),
  puml('several notes aligned at the same level', `note over Ann : first state of Ann
/ note over Ben : first state of Ben
Ben -> Ann : hi`, { messages: 1, participants: 2 }),
  puml('several notes aligned / without the slash', `note over Ann : first state of Ann
note over Ben : first state of Ben
Ben -> Ann : hi`, { messages: 1, participants: 2 }),
  puml('creole and html', `participant Ann
participant "The **Known** Ben" as Ben

Ann -> Ben : hi --there--
... Some ~~long delay~~ ...
Ben -> Ann : fine
note left
  This is **bold**
  This is //italics//
  This is ""monospaced""
  This is --stroked--
  This is __underlined__
  This is ~~waved~~
end note

Ann -> Ben : A //nicely set// message
note right of Ann
 This is <back:cadetblue><size:18>shown</size></back>
 __left of__ Ann.
end note
note left of Ben
 <u:red>This</u> is <color #118888>shown</color>
 **<color purple>left of</color> <s:red>Ann</strike> Ben**.
end note
note over Ann, Ben
 <w:#FF33FF>This is shown</w> over both
end note`, { messages: 3, participants: 2 }),
  puml('divider or separator', `== Setting up ==

Ann -> Ben: Sign-in request
Ben --> Ann: Sign-in answer

== Over again ==

Ann -> Ben: Second sign-in request
Ann <-- Ben: second sign-in answer`, { messages: 4, participants: 2 }),
  puml('reference', `participant Ann
actor Ben

ref over Ann, Ben : start

Ann -> Ben : hi

ref over Ben
  A reference that
  runs over
  several lines
end ref`, { messages: 1, participants: 2 }),
  puml('delay', `Ann -> Ben: Sign-in request
...
Ben --> Ann: Sign-in answer
...5 minutes later...
Ben --> Ann: Farewell!`, { messages: 3, participants: 2 }),
  puml('text wrapping', `skinparam maxMessageSize 50
participant a
participant b
a -> b :this\\nis\\nbroken\\nby hand
a -> b :this is a rather long message made of several words`, { messages: 2, participants: 2 }),
  puml('space', `Ann -> Ben: message 1
Ben --> Ann: fine
|||
Ann -> Ben: message 2
Ben --> Ann: fine
||45||
Ann -> Ben: message 3
Ben --> Ann: fine`, { messages: 6, participants: 2 }),
  puml('lifeline activation and destruction', `participant User

User -> A: Work
activate A

A -> B: << makeRequest >>
activate B

B -> C: Work
activate C
C --> B: Worked
destroy C

B --> A: Request made
deactivate B

A -> User: Finished
deactivate A`, { messages: 6, participants: 4 }),
  puml('lifeline activation / nested with colours', `participant User

User -> A: Work
activate A #FFBBBB

A -> A: Inner call
activate A #DarkSalmon

A -> B: << makeRequest >>
activate B

B --> A: Request made
deactivate B
deactivate A
A -> User: Finished
deactivate A`, { messages: 5, participants: 3 }),
  puml('lifeline activation / autoactivate', `autoactivate on
ann -> ben : hi
ben -> ben : self call
bill -> ben #005500 : hi from thread 2
ben -> gina ** : make one
return finished in thread 2
return rc
ben -> gina !! : delete
return done`, { messages: 8, participants: 4 }),
  puml('return', `Ben -> Ann : hi
activate Ann
Ann -> Ann : some work
return bye`, { messages: 3, participants: 2 }),
  puml('participant creation', `Ben -> Ann : hi

create Orla
Ann -> Orla : new

create control Line
Ann -> Line
note right : Notes go here too!

Ann --> Ben : fine`, { messages: 4, participants: 4 }),
  puml('shortcut syntax for activation, deactivation, creation', `ann -> ben ++ : hi
ben -> ben ++ : self call
ben -> bib ++  #005500 : hi
ben -> gina ** : make one
return finished
return rc
ben -> gina !! : delete
return done`, { messages: 8, participants: 4 }),
  puml('shortcut syntax / activate and deactivate together', `ann -> ben ++ : hi1
ben -> cory --++ : hi2
cory --> ann -- : fine`, { messages: 3, participants: 3 }),
  puml('shortcut syntax / with colours', `ann -> ben --++ #gold: hi
ben -> ann --++ #gold: you too
ann -> ben --: step1
ann -> ben : step2`, { messages: 4, participants: 2 }),
  puml('incoming and outgoing messages', `[-> A: Work

activate A

A -> A: Inner call
activate A

A ->] : << makeRequest >>

A<--] : Request made
deactivate A
[<- A: Finished
deactivate A`, { messages: 5, participants: 1 }),
  puml('incoming and outgoing messages / all forms', `participant Ann
participant Ben #lightblue
Ann -> Ben
Ben -> Cory
|||
[-> Ben
[o-> Ben
[o->o Ben
[x-> Ben
|||
[<- Ben
[x<- Ben
|||
Ben ->]
Ben ->o]
Ben o->o]
Ben ->x]
|||
Ben <-]
Ben x<-]`, { messages: 14, participants: 3 }),
  puml('short arrows for incoming and outgoing messages', `?-> Ann    : ""?->""\\n**short** to one
[-> Ann    : ""[->""\\n**from the start** to one
[-> Ben    : ""[->""\\n**from the start** to two
?-> Ben    : ""?->""\\n**short** to two
Ann ->]    : ""->]""\\nfrom one **to the end**
Ann ->?    : ""->?""\\n**short** from one
Ann -> Ben : ""->"" \\nfrom one to two`, { messages: 7, participants: 2 }),
  puml('anchors and duration', `!pragma teoz true

{start} Ann -> Ben : begin work lasting a while
Ben -> Max : a thing
Max -> Ben : another thing
{end} Ben -> Ann : done

{start} <-> {end} : some time`, { messages: 4, participants: 3 }),
  puml('stereotypes and spots', `participant "Known Ben" as Ben << Made >>
participant Ann << (C,#ADD1B2) Checkable >>

Ben->Ann: First message`, { messages: 1, participants: 2 }),
  puml('stereotypes and spots / without guillemets', `skinparam guillemet false
participant "Known Ben" as Ben << Made >>
participant Ann << (C,#ADD1B2) Checkable >>

Ben->Ann: First message`, { messages: 1, participants: 2 }),
  puml('stereotypes and spots / spot only', `participant Ben << (C,#ADD1B2) >>
participant Ann << (C,#ADD1B2) >>

Ben->Ann: First message`, { messages: 1, participants: 2 }),
  puml('position of the stereotypes', `skinparam stereotypePosition bottom

participant A<<st1>>
participant B<<st2>>
A --> B : stereotype check`, { messages: 1, participants: 2 }),
  puml('more information on titles', `title __Plain__ **exchange** sample

Ann -> Ben: Sign-in request
Ben -> Ann: Sign-in answer`, { messages: 2, participants: 2 }),
  puml('more information on titles / several lines', `title __Plain__ exchange sample\\nover several lines

Ann -> Ben: Sign-in request
Ben -> Ann: Sign-in answer`, { messages: 2, participants: 2 }),
  puml('more information on titles / html', `title <u>Plain</u> exchange sample\\non <i>several</i> lines and with <font color=red>html</font>

Ann -> Ben: Sign-in request
Ben -> Ann: Sign-in answer`, { messages: 2, participants: 2 }),
  puml('more information on titles / title block', `title
 <u>Plain</u> exchange sample
 on <i>several</i> lines and with <b>html</b>
end title

Ann -> Ben: Sign-in request
Ben -> Ann: Sign-in answer`, { messages: 2, participants: 2 }),
  puml('participants encompass', `box "Inner Service" #LightBlue
participant Ben
participant Ann
end box
participant Orla

Ben -> Ann : hi
Ann -> Orla : hi`, { messages: 2, participants: 3 }),
  puml('participants encompass / nested boxes', `!pragma teoz true
box "Inner Service" #LightBlue
participant Ben
box "Small team"
participant Ann
participant Jon
end box

end box
participant Orla

Ben -> Ann : hi
Ann -> Jon : hi
Ann -> Orla : hi`, { messages: 3, participants: 4 }),
  puml('removing foot boxes', `hide footbox
title Foot boxes gone

Ann -> Ben: Sign-in request
Ben --> Ann: Sign-in answer`, { messages: 2, participants: 2 }),
  puml('skinparam', `skinparam sequenceArrowThickness 2
skinparam roundcorner 20
skinparam maxmessagesize 60
skinparam sequenceParticipant underline

actor User
participant "First Kind" as A
participant "Second Kind" as B
participant "Final Kind" as C

User -> A: Work
activate A

A -> B: Make request
activate B

B -> C: Work
activate C
C --> B: Worked
destroy C

B --> A: Request made
deactivate B

A --> User: Finished
deactivate A`, { messages: 6, participants: 4 }),
  puml('skinparam / block', `skinparam backgroundColor #EEEBDC
skinparam handwritten true

skinparam sequence {
ArrowColor DeepSkyBlue
ActorBorderColor DeepSkyBlue
LifeLineBorderColor blue
LifeLineBackgroundColor #A9DCDF

ParticipantBorderColor DeepSkyBlue
ParticipantBackgroundColor DodgerBlue
ParticipantFontName Impact
ParticipantFontSize 17
ParticipantFontColor #A9DCDF

ActorBackgroundColor aqua
ActorFontColor DeepSkyBlue
ActorFontSize 17
ActorFontName Aapex
}

actor User
participant "First Kind" as A
participant "Second Kind" as B
participant "Final Kind" as C

User -> A: Work
activate A

A -> B: Make request
activate B

B -> C: Work
activate C
C --> B: Worked
destroy C

B --> A: Request made
deactivate B

A --> User: Finished
deactivate A`, { messages: 6, participants: 4 }),
  puml('changing padding', `skinparam ParticipantPadding 20
skinparam BoxPadding 10

box "Team1"
participant Ann1
participant Ann2
end box
box "Team2"
participant Ben1
participant Ben2
end box
Ann1 -> Ben1 : hi
Ann1 -> Out : out`, { messages: 2, participants: 5 }),
  puml('appendix / all arrow types / normal arrows', `participant Ann as a
participant Ben   as b
a ->     b : ""->   ""
a ->>    b : ""->>  ""
a -\\     b : ""-\\   ""
a -\\\\    b : ""-\\\\\\\\""
a -/     b : ""-/   ""
a -//    b : ""-//  ""
a ->x    b : ""->x  ""
a x->    b : ""x->  ""
a o->    b : ""o->  ""
a ->o    b : ""->o  ""
a o->o   b : ""o->o ""
a <->    b : ""<->  ""
a o<->o  b : ""o<->o""
a x<->x  b : ""x<->x""
a ->>o   b : ""->>o ""
a -\\o    b : ""-\\o  ""
a -\\\\o   b : ""-\\\\\\\\o""
a -/o    b : ""-/o  ""
a -//o   b : ""-//o ""
a x->o   b : ""x->o ""`, { messages: 20, participants: 2 }),
  puml('appendix / all arrow types / to itself', `participant Ann as a
participant Ben   as b
a ->     a : ""->   ""
a ->>    a : ""->>  ""
a -\\     a : ""-\\   ""
a -\\\\    a : ""-\\\\\\\\""
a -/     a : ""-/   ""
a -//    a : ""-//  ""
a ->x    a : ""->x  ""
a x->    a : ""x->  ""
a o->    a : ""o->  ""
a ->o    a : ""->o  ""
a o->o   a : ""o->o ""
a <->    a : ""<->  ""
a o<->o  a : ""o<->o""
a x<->x  a : ""x<->x""
a ->>o   a : ""->>o ""
a -\\o    a : ""-\\o  ""
a -\\\\o   a : ""-\\\\\\\\o""
a -/o    a : ""-/o  ""
a -//o   a : ""-//o ""
a x->o   a : ""x->o ""`, { messages: 20, participants: 2 }),
  puml('appendix / all arrow types / incoming and outgoing', `participant Ann as a
participant Ben   as b
[->      b : ""[->   ""
[->>     b : ""[->>  ""
[-\\      b : ""[-\\   ""
[-\\\\     b : ""[-\\\\\\\\""
[-/      b : ""[-/   ""
[-//     b : ""[-//  ""
[->x     b : ""[->x  ""
[x->     b : ""[x->  ""
[o->     b : ""[o->  ""
[->o     b : ""[->o  ""
[o->o    b : ""[o->o ""
[<->     b : ""[<->  ""
[o<->o   b : ""[o<->o""
[x<->x   b : ""[x<->x""
[->>o    b : ""[->>o ""
[-\\o     b : ""[-\\o  ""
[-\\\\o    b : ""[-\\\\\\\\o""
[-/o     b : ""[-/o  ""
[-//o    b : ""[-//o ""
[x->o    b : ""[x->o ""
a ->]      : ""->]   ""
a ->>]     : ""->>]  ""
a -\\]      : ""-\\]   ""
a -\\\\]     : ""-\\\\\\\\]""
a -/]      : ""-/]   ""
a -//]     : ""-//]  ""
a ->x]     : ""->x]  ""
a x->]     : ""x->]  ""
a o->]     : ""o->]  ""
a ->o]     : ""->o]  ""
a o->o]    : ""o->o] ""
a <->]     : ""<->]  ""
a o<->o]   : ""o<->o]""
a x<->x]   : ""x<->x]""
a ->>o]    : ""->>o] ""
a -\\o]     : ""-\\o]  ""
a -\\\\o]    : ""-\\\\\\\\o]""
a -/o]     : ""-/o]  ""
a -//o]    : ""-//o] ""
a x->o]    : ""x->o] ""`, { messages: 40, participants: 2 }),
  puml('appendix / all arrow types / short incoming and outgoing', `participant Ann as a
participant Ben   as b
a -> b : //a long message so the columns spread//
?->      b : ""?->   ""
?->>     b : ""?->>  ""
?-\\      b : ""?-\\   ""
?-\\\\     b : ""?-\\\\\\\\""
?-/      b : ""?-/   ""
?-//     b : ""?-//  ""
?->x     b : ""?->x  ""
?x->     b : ""?x->  ""
?o->     b : ""?o->  ""
?->o     b : ""?->o  ""
?o->o    b : ""?o->o ""
?<->     b : ""?<->  ""
?o<->o   b : ""?o<->o""
?x<->x   b : ""?x<->x""
?->>o    b : ""?->>o ""
?-\\o     b : ""?-\\o  ""
?-\\\\o    b : ""?-\\\\\\\\o ""
?-/o     b : ""?-/o  ""
?-//o    b : ""?-//o ""
?x->o    b : ""?x->o ""
a ->?      : ""->?   ""
a ->>?     : ""->>?  ""
a -\\?      : ""-\\?   ""
a -\\\\?     : ""-\\\\\\\\?""
a -/?      : ""-/?   ""
a -//?     : ""-//?  ""
a ->x?     : ""->x?  ""
a x->?     : ""x->?  ""
a o->?     : ""o->?  ""
a ->o?     : ""->o?  ""
a o->o?    : ""o->o? ""
a <->?     : ""<->?  ""
a o<->o?   : ""o<->o?""
a x<->x?   : ""x<->x?""
a ->>o?    : ""->>o? ""
a -\\o?     : ""-\\o?  ""
a -\\\\o?    : ""-\\\\\\\\o?""
a -/o?     : ""-/o?  ""
a -//o?    : ""-//o? ""
a x->o?    : ""x->o? ""`, { messages: 41, participants: 2 }),
  puml('specific skinparam / lifelineStrategy nosolid', `skinparam lifelineStrategy nosolid
Ann -> Ben : hi
activate Ben
Ben -> Ann : fine
deactivate Ben`, { messages: 2, participants: 2 }),
  puml('specific skinparam / lifelineStrategy solid', `skinparam lifelineStrategy solid
Ann -> Ben : hi
activate Ben
Ben -> Ann : fine
deactivate Ben`, { messages: 2, participants: 2 }),
  puml('specific skinparam / style strictuml', `skinparam style strictuml
Ann -> Ben : hi
Ben -> Ann : fine`, { messages: 2, participants: 2 }),
  puml('hide unlinked participant', `participant Ann
participant Ben
participant Cory

Ann -> Ben : hi`, { messages: 1, participants: 3 }),
  puml('hide unlinked participant / hidden', `hide unlinked
participant Ann
participant Ben
participant Cory

Ann -> Ben : hi`, { messages: 1, participants: 2 }),
  puml('colour a group message', `Ann -> Ben: Sign-in request
alt#Gold #LightBlue Good case
    Ben -> Ann: Sign-in accepted
else #Pink Failure
    Ben -> Ann: Sign-in refused
end`, { messages: 3, participants: 2 }),
  puml('mainframe', `mainframe This is a **mainframe**
Ann->Ben : Hi`, { messages: 1, participants: 2 }),
  puml('slanted or odd arrows', `A ->(10) B: text 10
B ->(10) A: text 10

A ->(10) B: text 10
A (10)<- B: text 10`, { messages: 4, participants: 2 }),
  puml('slanted or odd arrows / teoz', `!pragma teoz true

A ->(50) C: Begins\\nwhen 'B' sends
& B ->(25) C: \\nBut B's message\\n arrives before A's

A ->(10) B: text 10
B ->(10) A: text 10`, { messages: 4, participants: 3 }),
  puml('parallel messages', `!pragma teoz true
Ann -> Ben : hi
& Ben -> Cory : hi`, { messages: 2, participants: 3 }),
  puml('links', `participant Ann [[https://example.org/ann]]
participant "Ben Ross" as Ben [[https://example.org/ben{Ben's page}]]
Ann -> Ben : [[https://example.org/hello{a tip} hello]]
note left of Ann : [[https://example.org/notes]]`, { messages: 1, participants: 2 }),
];

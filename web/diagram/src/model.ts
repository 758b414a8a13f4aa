// The diagram model shared by both notations: parsers produce it, the layout consumes it.

export type Notation = 'mermaid' | 'plantuml';

export type ParticipantKind =
  | 'participant' | 'actor' | 'boundary' | 'control' | 'entity' | 'database' | 'collections' | 'queue';

export interface Participant {
  id: string;
  label: string;           // display text (may hold creole / <br/> markup)
  kind: ParticipantKind;
  color?: string;          // background colour given in the document
  order?: number;
  line: number;            // zero-based source line
  createdAt?: number;      // index of the event that creates it (head drawn there)
  box?: number;            // index into Diagram.boxes (the innermost box that holds it)
  /** `<<text>>` shown above the name */
  stereotype?: string;
  /** the stereotype as written between `<<` and `>>`, spaces kept: drawn so without guillemets */
  stereotypeWritten?: string;
  /** `<< (C,#ADD1B2) >>`: a letter in a coloured circle before the name */
  spot?: { char: string; color?: string };
  /** the labels of its menu of links (`link`, `links`), one a line (joined by `<br/>`) */
  menu?: string;
  /** which diagram of the file it belongs to, when there are several (the first is 0) */
  section?: number;
  /** `[[address{tip}]]` after its declaration: the address it links to, and the tip written for it */
  link?: string;
  tip?: string;
}

/** A box around participants; `parent` is the box it sits in, when boxes are nested. */
export interface Box { label: string; color?: string; line: number; parent?: number }

export type LineStyle = 'solid' | 'dotted';
/** Arrow head at one end of a message. */
export type Head =
  | 'none' | 'filled' | 'open' | 'half-top' | 'half-bottom' | 'half-top-open' | 'half-bottom-open' | 'cross' | 'async';

export interface Message {
  type: 'message';
  from: string;            // participant id, '[' for the left edge
  to: string;              // participant id, ']' for the right edge
  text: string;
  line: number;
  style: LineStyle;
  head: Head;              // at `to`
  tail: Head;              // at `from`
  color?: string;
  thickness?: number;
  /** `-[dotted]->`: a line of dots rather than dashes (its style stays 'dotted') */
  dots?: boolean;
  headCircle?: boolean;
  tailCircle?: boolean;
  hidden?: boolean;
  number?: string;         // autonumber value already formatted (creole markup allowed)
  activateTarget?: string; // colour or '' — activate the receiver after this message
  deactivateSource?: boolean;
  createTarget?: boolean;
  destroyTarget?: boolean;
  isReturn?: boolean;
  /** a message from or to the border drawn as a short arrow beside its participant (`?->`) */
  short?: boolean;
  /** the text is wrapped to a width (`wrap:`), or kept on its lines (`nowrap:`) whatever the diagram says */
  wrap?: boolean;
  /** drawn on the row of the message before it (`& A -> B`) */
  parallel?: boolean;
  /** `{name}` before the message: an anchor that durations measure from or to */
  anchor?: string;
  /** `A ->(10) B`: B's end of the arrow lies this much lower than A's; `A (10)<- B` gives a negative one */
  slant?: number;
}

export interface Activate {
  type: 'activate'; id: string; color?: string; line: number;
  /** colours the bar the message before opened rather than opening another */
  recolor?: boolean;
  /** with `recolor`: the level that coloured the bar ends here, and the bar goes on in the colour it had */
  restore?: boolean;
}
export interface Deactivate { type: 'deactivate'; id: string; line: number }
export interface Create { type: 'create'; id: string; line: number }
export interface Destroy { type: 'destroy'; id: string; line: number }
export interface Note {
  type: 'note';
  position: 'left' | 'right' | 'over' | 'across';
  targets: string[];
  text: string;
  color?: string;
  shape: 'note' | 'hexagon' | 'rect';
  line: number;
  /** attached to the previous message (drawn beside it) */
  attached?: boolean;
  /** `/ note …`: on the same row as the note before it */
  aligned?: boolean;
  wrap?: boolean;
}
export type GroupKind =
  | 'loop' | 'alt' | 'opt' | 'par' | 'critical' | 'break' | 'group' | 'rect';
export interface GroupStart {
  type: 'group'; kind: GroupKind; label: string; color?: string; headerColor?: string; line: number;
  /** `group Title [second]`: the text in brackets, drawn beside the tab */
  secondLabel?: string;
}
export interface GroupElse { type: 'else'; label: string; color?: string; line: number }
export interface GroupEnd { type: 'end'; line: number }
export interface Divider { type: 'divider'; text: string; line: number }
export interface Delay { type: 'delay'; text: string; line: number }
export interface Space { type: 'space'; size: number; line: number }
/** `newpage [title]`: where a new page starts */
export interface NewPage {
  type: 'newpage'; text: string; line: number;
  /** a new diagram of the file starts here: what the one before set for itself, and how many boxes it ends with */
  ends?: { settings: DiagramSettings; boxes: number };
}
/** `{a} <-> {b} : text`: the time between two anchored messages */
export interface Duration { type: 'duration'; from: string; to: string; text: string; line: number }
export interface Ref { type: 'ref'; targets: string[]; text: string; line: number; color?: string }

export type DiagramEvent =
  | Message | Activate | Deactivate | Create | Destroy | Note | GroupStart | GroupElse | GroupEnd
  | Divider | Delay | Space | Ref | NewPage | Duration;

export interface Diagram {
  notation: Notation;
  title?: string;
  participants: Participant[];
  boxes: Box[];
  events: DiagramEvent[];
  /** skinparam values, keys lower-cased with block prefixes joined (participantbackgroundcolor) */
  skin: Record<string, string>;
  /** the source line of each skinparam value, where known */
  skinLines?: Record<string, number>;
  /** true when the document numbers its messages itself */
  autonumber: boolean;
  hideUnlinked?: boolean;
  hideFootbox?: boolean;
  /** set when reading stopped early at this line, the drawing having all it can show */
  readUpTo?: number;
  /** accessible title and description: not drawn, carried in the drawing for readers */
  accTitle?: string;
  accDescr?: string;
  /** page header (right-aligned) and footer (centred) and a caption under the drawing */
  header?: string;
  footer?: string;
  caption?: string;
  legend?: string;
  legendAlign?: 'left' | 'right';
  /** a frame around the whole drawing with this title in its tab */
  mainframe?: string;
  /** every participant's menu of links is drawn open */
  forceMenus?: boolean;
  /** every message and note text without a `wrap:` or `nowrap:` of its own is wrapped to a width */
  wrap?: boolean;
}

/** What each diagram of a file sets for itself: a second `@startuml` starts without them. */
export const DIAGRAM_SETTINGS = [
  'title', 'skin', 'skinLines', 'autonumber', 'hideUnlinked', 'hideFootbox', 'header', 'footer', 'caption', 'legend',
  'legendAlign', 'mainframe',
] as const;
export type DiagramSettings = Partial<Pick<Diagram, typeof DIAGRAM_SETTINGS[number]>>;

export interface ParseError { line: number; message: string }
export interface ParseResult { diagram: Diagram; errors: ParseError[] }

export function emptyDiagram(notation: Notation): Diagram {
  return { notation, participants: [], boxes: [], events: [], skin: {}, autonumber: false };
}

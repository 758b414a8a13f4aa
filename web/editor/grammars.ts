// Monarch grammars for the two sequence-diagram notations and the editor's colour themes.
import type * as Monaco from 'monaco-editor/esm/vs/editor/editor.api.js';

type Monarch = Monaco.languages.IMonarchLanguage;

// Inline markup shared by message texts of both notations.
const textMarkup: Monaco.languages.IMonarchLanguageRule[] = [
  [/<br\s*\/?>/, 'tag'],
  [/#\w+;/, 'string.escape'],
];

export const mermaidLanguage: Monarch = {
  defaultToken: '',
  tokenPostfix: '.msdm',
  includeLF: true,
  keywords: [
    'participant', 'actor', 'as', 'create', 'destroy', 'activate', 'deactivate',
    'autonumber', 'title', 'links', 'link', 'Note', 'note', 'left', 'right', 'of', 'over',
    'end', 'off', 'accTitle', 'accDescr',
  ],
  blockKeywords: ['loop', 'alt', 'else', 'opt', 'par', 'par_over', 'and', 'critical', 'option', 'break', 'box', 'rect'],
  tokenizer: {
    root: [
      [/^\s*%%\{/, { token: 'annotation', next: '@directive' }],
      [/%%.*/, 'comment'],
      // `#` opens a comment where a statement starts: at the start of a line or after `;`
      [/^\s*#.*/, 'comment'],
      [/(;)(\s*#.*)/, ['delimiter', 'comment']],
      [/;/, 'delimiter'],
      [/^\s*sequenceDiagram\b/, 'keyword.header'],
      [/^([ \t]*)(title)([ \t]*:?)/, ['', 'keyword', { token: 'delimiter', next: '@text' }]],
      [/^([ \t]*)(accTitle|accDescr)([ \t]*:)/, ['', 'keyword', { token: 'delimiter', next: '@text' }]],
      [/^([ \t]*)(accDescr)([ \t]*\{)/, ['', 'keyword', { token: 'delimiter.bracket', next: '@accBlock' }]],
      [/^([ \t]*)(rect)\b/, ['', { token: 'keyword.block', next: '@colour' }]],
      [/^([ \t]*)(loop|alt|else|opt|par_over|par|and|critical|option|break|box)\b/, ['', { token: 'keyword.block', next: '@text' }]],
      [/(<<-->>|<<->>|-->>|->>|-->|->|--x|-x|--\)|-\))([+-]?)/, ['operator.arrow', 'keyword.modifier']],
      // a central connection: the message meets the lifeline's centre
      [/\(\)/, 'operator.arrow'],
      // participant data: `@{ "type": "queue" }`
      [/@\{/, { token: 'annotation', next: '@metadata' }],
      [/(:)([ \t]*)((?:no)?wrap:)/, ['delimiter', '', { token: 'keyword.modifier', next: '@text' }]],
      [/:/, { token: 'delimiter', next: '@text' }],
      [/,/, 'delimiter'],
      [/"[^"]*"/, 'string'],
      [/\d+/, 'number'],
      [/[A-Za-z_][\w]*/, { cases: { '@keywords': 'keyword', '@blockKeywords': 'keyword.block', '@default': 'identifier' } }],
      [/\s+/, ''],
    ],
    text: [
      [/\n/, '', '@pop'],
      ...textMarkup,
      [/;/, 'delimiter', '@pop'],
      [/[^<#;\n]+/, 'string'],
      [/./, 'string'],
    ],
    metadata: [
      [/\}/, 'annotation', '@pop'],
      [/"[^"\n]*"/, 'string'],
      [/[:,]/, 'delimiter'],
      [/\n/, '', '@pop'],
      [/[^"}:,\n]+/, 'annotation'],
    ],
    accBlock: [
      [/\}/, 'delimiter.bracket', '@pop'],
      [/[^}]+/, 'string'],
    ],
    colour: [
      [/\n/, '', '@pop'],
      [/(rgba?)(\()/, ['type', 'delimiter']],
      [/\d+(\.\d+)?/, 'number'],
      [/[(),]/, 'delimiter'],
      [/#[0-9a-fA-F]{3,8}\b/, 'number.hex'],
      [/[A-Za-z]+/, 'constant'],
      [/\s+/, ''],
    ],
    directive: [
      [/\}%%/, 'annotation', '@pop'],
      [/"[^"]*"/, 'string'],
      [/./, 'annotation'],
    ],
  },
};

// PlantUML arrows: optional lost/found ends, heads at either side, a colour between the dashes.
const plantArrow = /[[\]?]?[ox]?(?:<<|<|\\\\|\\|\/\/|\/)?-+(?:\[[^\]]*\]-*)?(?:>>|>|\\\\|\\|\/\/|\/|x)?[ox]?[[\]?]?/;

export const plantumlLanguage: Monarch = {
  defaultToken: '',
  tokenPostfix: '.msdp',
  includeLF: true,
  ignoreCase: true,
  keywords: [
    'participant', 'actor', 'boundary', 'control', 'entity', 'database', 'collections', 'queue',
    'as', 'order', 'create', 'destroy', 'activate', 'deactivate', 'return', 'autoactivate',
    'autonumber', 'stop', 'resume', 'inc', 'hide', 'show', 'unlinked', 'footbox', 'title',
    'header', 'footer', 'legend', 'caption', 'newpage', 'mainframe', 'left', 'right', 'over',
    'across', 'of', 'on', 'off', 'end', 'endlegend', 'endheader', 'endfooter', 'top', 'bottom', 'center',
    'note', 'hnote', 'rnote',
  ],
  blockKeywords: ['alt', 'else', 'opt', 'loop', 'par', 'par2', 'break', 'critical', 'group', 'box'],
  tokenizer: {
    root: [
      [/^\s*@(start|end)\w*/, 'keyword.header'],
      [/^\s*'.*/, 'comment'],
      [/\/'/, { token: 'comment', next: '@blockComment' }],
      [/^\s*skinparam\b/, { token: 'keyword', next: '@skinparam' }],
      [/^[ \t]*(?:note|hnote|rnote)\b(?=[^:\n]*\n?$)/, { token: 'keyword', next: '@noteHeader' }],
      [/^\s*(?:note|hnote|rnote)\b/, 'keyword'],
      [/^[ \t]*ref\b(?=[^:\n]*\n?$)/, { token: 'keyword', next: '@refHeader' }],
      [/^\s*ref\b/, 'keyword'],
      [/^([ \t]*)(==)(.*?)(==)(?=[ \t]*\n?$)/, ['', 'keyword.divider', 'string', 'keyword.divider']],
      [/^[ \t]*\.\.\.(?:.*?\.\.\.)?(?=[ \t]*\n?$)/, 'keyword.divider'],
      [/^[ \t]*(?:\|\|\||\|\|\d+\|\|)/, 'keyword.divider'],
      [/^([ \t]*)(title)([ \t]*\n)/, ['', 'keyword', { token: '', next: '@titleBlock' }]],
      [/^([ \t]*)(title|header|footer|caption|legend)([ \t]*:?)/, ['', 'keyword', { token: 'delimiter', next: '@text' }]],
      [/^([ \t]*)(left|right|center)([ \t]+)(header|footer)([ \t]*:?)/,
        ['', 'keyword', '', 'keyword', { token: 'delimiter', next: '@text' }]],
      [/^\s*end[ \t]*(?:header|footer|legend)\b/, 'keyword'],
      [/^([ \t]*)(mainframe|newpage)\b/, ['', { token: 'keyword', next: '@text' }]],
      // `/ note` (on the row of the note before), `&` (on the row of the message before), `{anchor}`
      [/^[ \t]*\/(?=[ \t]*[hr]?note\b)/, 'keyword.modifier'],
      [/^[ \t]*&/, 'keyword.modifier'],
      [/\{[^{}\n]*\}/, 'annotation'],
      [/^([ \t]*)(end[ \t]*box)\b/, ['', 'keyword.block']],
      [/^([ \t]*)(alt|else|opt|loop|par|break|critical|group)\b/, ['', { token: 'keyword.block', next: '@text' }]],
      [/^([ \t]*)(box)\b/, ['', 'keyword.block']],
      [/^\s*end\b/, 'keyword.block'],
      [/(\+\+|--|\*\*|!!)(?=[ \t]*(?::|\n|$))/, 'keyword.modifier'],
      [/#(?:[0-9a-fA-F]{6}|[0-9a-fA-F]{3})\b|#[A-Za-z]+\b/, 'number.hex'],
      [plantArrow, 'operator.arrow'],
      [/:/, { token: 'delimiter', next: '@text' }],
      [/"/, { token: 'string', next: '@quoted' }],
      [/<<[^>]*>>/, 'annotation'],
      [/\d+/, 'number'],
      [/[A-Za-z_][\w.]*/, { cases: { '@keywords': 'keyword', '@blockKeywords': 'keyword.block', '@default': 'identifier' } }],
      [/[,()]/, 'delimiter'],
      [/\s+/, ''],
    ],
    quoted: [
      [/[^"\\]+/, 'string'],
      [/\\./, 'string.escape'],
      [/"/, 'string', '@pop'],
    ],
    // Message, note and group texts: plain text with the inline (creole) markup highlighted.
    text: [
      [/\n/, '', '@pop'],
      { include: '@creole' },
      [/[^<*/"_~\\\n%-]+/, 'string'],
      [/./, 'string'],
    ],
    creole: [
      [/\\n/, 'string.escape'],
      [/<U\+[0-9A-Fa-f]+>/, 'string.escape'],
      [/%(?:autonumber|page|lastpage)%/, 'string.escape'],
      [/\*\*[^*]+\*\*/, 'strong'],
      [/\/\/[^/]+\/\//, 'emphasis'],
      [/""[^"]+""/, 'string.mono'],
      [/--[^-]+--|__[^_]+__|~~[^~]+~~/, 'string.markup'],
      [/<&[\w-]+>/, 'tag'],
      [/<\/?[A-Za-z]+(?::[^>]*)?>/, 'tag'],
    ],
    // The rest of a `note …` or `ref over …` line that opens a block: positions, names, colours.
    noteHeader: [
      [/\n/, { token: '', switchTo: '@noteBlock' }],
      { include: '@headerWords' },
    ],
    refHeader: [
      [/\n/, { token: '', switchTo: '@refBlock' }],
      { include: '@headerWords' },
    ],
    headerWords: [
      [/#(?:[0-9a-fA-F]{6}|[0-9a-fA-F]{3})\b|#[A-Za-z]+\b/, 'number.hex'],
      [/"[^"\n]*"/, 'string'],
      [/[A-Za-z_][\w.]*/, { cases: { '@keywords': 'keyword', '@default': 'identifier' } }],
      [/[ \t]+/, ''],
      [/./, 'delimiter'],
    ],
    noteBlock: [
      [/^[ \t]*end[ \t]*(?:note|hnote|rnote)\b.*/, 'keyword', '@pop'],
      [/^[ \t]*end(?:note|hnote|rnote)\b.*/, 'keyword', '@pop'],
      [/\n/, ''],
      { include: '@creole' },
      [/[^<*/"_~\\\n%-]+/, 'string'],
      [/./, 'string'],
    ],
    refBlock: [
      [/^[ \t]*end[ \t]*ref\b.*/, 'keyword', '@pop'],
      [/\n/, ''],
      { include: '@creole' },
      [/[^<*/"_~\\\n%-]+/, 'string'],
      [/./, 'string'],
    ],
    titleBlock: [
      [/^[ \t]*end[ \t]*title\b.*/, 'keyword', '@pop'],
      [/\n/, ''],
      { include: '@creole' },
      [/[^<*/"_~\\\n%-]+/, 'string'],
      [/./, 'string'],
    ],
    skinparam: [
      [/\{(?=[ \t]*\n?$)/, { token: 'delimiter.bracket', switchTo: '@skinparamBlock' }],
      [/\n/, '', '@pop'],
      { include: '@skinparamLine' },
    ],
    skinparamBlock: [
      [/^\s*\}/, 'delimiter.bracket', '@pop'],
      { include: '@skinparamLine' },
    ],
    skinparamLine: [
      [/<<[^>]*>>/, 'annotation'],
      [/#(?:[0-9a-fA-F]{6}|[0-9a-fA-F]{3})\b|#[A-Za-z]+\b/, 'number.hex'],
      [/\d+(\.\d+)?/, 'number'],
      [/"[^"]*"/, 'string'],
      [/[A-Za-z_][\w.]*/, 'attribute.name'],
      [/\s+/, ''],
      [/./, ''],
    ],
    blockComment: [
      [/'\//, 'comment', '@pop'],
      [/[^']+/, 'comment'],
      [/./, 'comment'],
    ],
  },
};

export const themeRules = {
  light: [
    { token: 'keyword', foreground: '0033B3', fontStyle: 'bold' },
    { token: 'keyword.header', foreground: '871094', fontStyle: 'bold' },
    { token: 'keyword.block', foreground: 'A626A4', fontStyle: 'bold' },
    { token: 'keyword.divider', foreground: '8C6C3E', fontStyle: 'bold' },
    { token: 'keyword.modifier', foreground: 'C41A16' },
    { token: 'operator.arrow', foreground: 'D14800', fontStyle: 'bold' },
    { token: 'identifier', foreground: '1F1F1F' },
    { token: 'string', foreground: '067D17' },
    { token: 'string.escape', foreground: '0037A6' },
    { token: 'string.mono', foreground: '067D17', fontStyle: 'italic' },
    { token: 'string.markup', foreground: '067D17', fontStyle: 'underline' },
    { token: 'strong', foreground: '067D17', fontStyle: 'bold' },
    { token: 'emphasis', foreground: '067D17', fontStyle: 'italic' },
    { token: 'tag', foreground: '7A3E9D' },
    { token: 'comment', foreground: '8C8C8C', fontStyle: 'italic' },
    { token: 'number', foreground: '1750EB' },
    { token: 'number.hex', foreground: 'B05A00' },
    { token: 'constant', foreground: 'B05A00' },
    { token: 'annotation', foreground: '9E880D' },
    { token: 'attribute.name', foreground: '174AD4' },
    { token: 'delimiter', foreground: '5C5C5C' },
  ],
  dark: [
    { token: 'keyword', foreground: '569CD6', fontStyle: 'bold' },
    { token: 'keyword.header', foreground: 'C586C0', fontStyle: 'bold' },
    { token: 'keyword.block', foreground: 'C586C0', fontStyle: 'bold' },
    { token: 'keyword.divider', foreground: 'D7BA7D', fontStyle: 'bold' },
    { token: 'keyword.modifier', foreground: 'F44747' },
    { token: 'operator.arrow', foreground: 'FF9E64', fontStyle: 'bold' },
    { token: 'identifier', foreground: '9CDCFE' },
    { token: 'string', foreground: 'CE9178' },
    { token: 'string.escape', foreground: 'D7BA7D' },
    { token: 'string.mono', foreground: 'CE9178', fontStyle: 'italic' },
    { token: 'string.markup', foreground: 'CE9178', fontStyle: 'underline' },
    { token: 'strong', foreground: 'CE9178', fontStyle: 'bold' },
    { token: 'emphasis', foreground: 'CE9178', fontStyle: 'italic' },
    { token: 'tag', foreground: '4EC9B0' },
    { token: 'comment', foreground: '6A9955', fontStyle: 'italic' },
    { token: 'number', foreground: 'B5CEA8' },
    { token: 'number.hex', foreground: 'D7BA7D' },
    { token: 'constant', foreground: 'D7BA7D' },
    { token: 'annotation', foreground: 'DCDCAA' },
    { token: 'attribute.name', foreground: '9CDCFE' },
    { token: 'delimiter', foreground: 'A0A0A0' },
  ],
};

export function registerNotations(monaco: typeof Monaco, ids: { mermaid: string; plantuml: string }) {
  monaco.languages.register({ id: ids.mermaid });
  monaco.languages.setMonarchTokensProvider(ids.mermaid, mermaidLanguage);
  monaco.languages.setLanguageConfiguration(ids.mermaid, {
    comments: { lineComment: '%%' },
    // Arrows such as -) must not count as brackets.
    brackets: [],
    autoClosingPairs: [{ open: '(', close: ')' }, { open: '"', close: '"' }],
  });
  monaco.languages.register({ id: ids.plantuml });
  monaco.languages.setMonarchTokensProvider(ids.plantuml, plantumlLanguage);
  monaco.languages.setLanguageConfiguration(ids.plantuml, {
    comments: { lineComment: "'", blockComment: ["/'", "'/"] },
    brackets: [['{', '}'], ['(', ')']],
    autoClosingPairs: [{ open: '{', close: '}' }, { open: '(', close: ')' }, { open: '"', close: '"' }],
  });
  monaco.editor.defineTheme('orvinta-light', { base: 'vs', inherit: true, rules: themeRules.light, colors: {} });
  monaco.editor.defineTheme('orvinta-dark', { base: 'vs-dark', inherit: true, rules: themeRules.dark, colors: {} });
}

// Everything that runs without a browser: parse → layout → element tree.
export { parse, detectNotation } from './parse';
export { IncrementalParser } from './incremental';
export { layout, defaultTheme, approxMeasure, styleNumber, textBlock, splitDiagrams } from './layout';
export type { Theme, Layout, Measure } from './layout';
export { render } from './render';
export { toXml, collectText } from './vnode';
export { formatNumber } from './plantuml';
export { limitDiagram } from './limit';
export { textCuts, withLeftOut } from './leftout';
export { parseRich, richText, decodeEntities, normalizeColor, safeColor } from './text';
export { layerEdits, applyEdits } from './pieces';

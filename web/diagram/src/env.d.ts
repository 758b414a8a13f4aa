declare module 'pdf-fonts' {
  /** an embedded face: its Base64 data, the characters it has, as ranges [first, last, …], and
   *  the marks it gives an advance of their own */
  const fonts: { file: string; family: string; style: string; data: string; coverage: number[]; spacingMarks: number[] }[];
  export default fonts;
  /** the face for characters the others lack; its data comes in a script of its own */
  export const fallback: { file: string; family: string; style: string; coverage: number[] } | null;
}
declare module 'pdf-fallback-font' {
  const data: string;
  export default data;
}

declare module 'pdf-fonts' {
  const fonts: { file: string; family: string; style: string; data: string }[];
  export default fonts;
}

// The editor worker's bundled source, embedded into the page bundle at build time.
declare module 'editor-worker-source' {
  const source: string;
  export default source;
}

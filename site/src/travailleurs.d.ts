// A worker entry imported for the build: Vite bundles it and inlines it into
// the page; the import gives the constructor of one worker over it.
declare module '*?worker&inline' {
  const Fabrique: new () => Worker;
  export default Fabrique;
}

// Style sheets are imported for their effect: Vite inlines them into the page.
declare module '*.css';

// A file's text, for the tests that read the document itself.
declare module '*?raw' {
  const texte: string;
  export default texte;
}

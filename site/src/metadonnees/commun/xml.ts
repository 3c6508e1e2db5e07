// The colouring of an XML text as runs of text with a class, without the DOM:
// the panel makes one text node per run, never HTML from the file's bytes.

export type ClasseXml = 'x-c' | 'x-t' | 'x-a' | 'x-v' | '';

export interface Morceau {
  cls: ClasseXml;
  texte: string;
}

/** Runs covering the text exactly: comments, processing instructions and CDATA; tag names; attribute names and values. */
export function morceauxXml(t: string): Morceau[] {
  const out: Morceau[] = [];
  const pousser = (cls: ClasseXml, texte: string) => {
    if (texte === '') return;
    const d = out[out.length - 1];
    if (d && d.cls === cls) d.texte += texte;
    else out.push({ cls, texte });
  };
  let i = 0;
  while (i < t.length) {
    const lt = t.indexOf('<', i);
    if (lt < 0) {
      pousser('', t.slice(i));
      break;
    }
    pousser('', t.slice(i, lt));
    const fin = (f: string, depuis: number) => {
      const k = t.indexOf(f, depuis);
      return k < 0 ? t.length : k + f.length;
    };
    if (t.startsWith('<!--', lt)) {
      const j = fin('-->', lt + 4);
      pousser('x-c', t.slice(lt, j));
      i = j;
      continue;
    }
    if (t.startsWith('<![CDATA[', lt)) {
      const j = fin(']]>', lt + 9);
      pousser('x-c', t.slice(lt, j));
      i = j;
      continue;
    }
    if (t.startsWith('<?', lt) || t.startsWith('<!', lt)) {
      const j = fin('>', lt + 2);
      pousser('x-c', t.slice(lt, j));
      i = j;
      continue;
    }
    const j = fin('>', lt + 1);
    const balise = t.slice(lt, j);
    const m = /^<\/?[^\s/>]*/.exec(balise)!;
    pousser('x-t', m[0]);
    let k = m[0].length;
    const re = /([^\s=/>"']+)(\s*=\s*)("[^"]*"?|'[^']*'?|[^\s>]*)?|(\s+)|([\s\S])/y;
    while (k < balise.length) {
      re.lastIndex = k;
      const a = re.exec(balise);
      if (!a) break;
      if (a[1] !== undefined) {
        pousser('x-a', a[1]);
        pousser('', a[2] ?? '');
        pousser('x-v', a[3] ?? '');
      } else if (a[4] !== undefined) {
        pousser('', a[4]);
      } else {
        pousser('x-t', a[5] ?? '');
      }
      k = re.lastIndex;
    }
    i = j;
  }
  return out;
}

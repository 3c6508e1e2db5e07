// The dropout journal in the settings: the 15 most recent entries, a copy of
// the whole journal and its clearing. The playback controller writes it.

import { entreesLisibles, JR_MONTREES, ligneCoupure } from './commun/coupures.ts';
import { busCadre } from './evenements.ts';
import { $, copierPressePapier, el } from './etat.ts';
import { TR, type CleTexte } from './langues.ts';
import { declarerSection } from './panneau.ts';
import { store } from './reglages.ts';
import { status } from './statut.ts';

const entrees = () => entreesLisibles(store.get<unknown>('journal', []));

/** Redraws the journal list. */
export function renderJournal(): void {
  const l = $('#jList');
  if (!l) return;
  const tout = entrees();
  if (!tout.length) {
    l.replaceChildren(el('li', 'jr-vide', TR('jr.none')));
    return;
  }
  l.replaceChildren(
    ...tout
      .slice(-JR_MONTREES)
      .reverse()
      .map((e) => {
        const { tete, ligne } = ligneCoupure(e, TR);
        const li = el('li');
        li.append(el('b', undefined, tete), document.createTextNode(ligne.slice(tete.length)));
        li.title = ligne;
        return li;
      }),
  );
}

function bouton(id: string, cle: CleTexte, f: () => void): HTMLButtonElement {
  const b = el('button', 'btn sm', TR(cle));
  b.type = 'button';
  b.id = id;
  b.dataset['i18n'] = cle;
  b.addEventListener('click', f);
  return b;
}

export function installerJournalCoupures(): void {
  const liste = el('ol', 'jr-liste');
  liste.id = 'jList';
  const ligne = el('div', 'reg-ligne');
  ligne.append(
    bouton('jCopy', 'set.jr.copy', () => {
      const tout = entrees();
      const texte = tout.length ? tout.map((e) => ligneCoupure(e, TR).ligne).join('\n') : TR('jr.none');
      void copierPressePapier(texte).then((ok) => status(TR(ok ? 'st.jrCopied' : 'st.copyErr'), true));
    }),
    bouton('jClear', 'set.jr.clear', () => {
      store.set('journal', []);
      renderJournal();
      status(TR('st.jrCleared'), true);
    }),
  );
  declarerSection('sortie', 'set.jr', liste, ligne);
  renderJournal();
  busCadre.sur('reglagesOuverts', renderJournal);
  busCadre.sur('langue', renderJournal);
  busCadre.sur('journalCoupure', () => {
    if (!$('#settings')?.hidden) renderJournal();
  });
}

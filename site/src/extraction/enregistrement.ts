// The recording button of the transport bar (and Shift + R): records what the
// engine plays into a WAV of the recordings folder, polls its state every
// 250 ms (one poll in flight at most), and finishes the file when the page
// closes.

import { $, appel, dansChamp, decimaleLangue, menuOuvert, NATIVE, status, texteErreur, TR } from '../cadre/index.ts';
import { audio, lecture } from '../lecture/index.ts';
import { etiquette, nomEnregistrement, texteDuree } from './commun/index.ts';
import { lbcFini, popOuverte } from './barre.ts';

const POLL_MS = 250;

const LE = {
  on: false,
  /** A start or a stop is under way. */
  bascule: false,
  t: 0,
  duree: 0,
  attente: false,
  /** An `enregistrement_etat` poll is in flight. */
  sondage: false,
  prevenu: false,
  dossier: '',
};

function leVoir(): void {
  const b = $<HTMLButtonElement>('#recBtn');
  if (!b) return;
  b.classList.toggle('rec-on', LE.on);
  const t = $('#recT');
  if (t) t.textContent = LE.on ? etiquette(LE.duree, 0) : '●';
  b.title = LE.on ? TR(LE.attente ? 'le.btn.wait' : 'le.btn.on') : `${TR('le.btn.t')}${LE.dossier ? `\n${LE.dossier}` : ''}`;
  b.setAttribute('aria-pressed', String(LE.on));
}

function sonder(): void {
  if (!LE.on) return;
  LE.t = window.setTimeout(sonder, POLL_MS);
  if (LE.sondage) return;
  LE.sondage = true;
  appel('enregistrement_etat').then(
    (e) => {
      LE.sondage = false;
      if (!LE.on) return;
      LE.duree = e.duree;
      LE.attente = e.attente;
      if (!audio.isNative && lecture.current && !LE.prevenu) {
        LE.prevenu = true;
        status(TR('le.st.edgeFichier'));
      }
      leVoir();
      if (e.fini) void leArreter(e.raison);
    },
    () => (LE.sondage = false),
  );
}

export async function leDemarrer(): Promise<void> {
  if (LE.on || LE.bascule) return;
  if (!NATIVE) return status(TR('lbc.native'), true);
  LE.bascule = true;
  try {
    const e = await appel('enregistrement_demarrer', { nom: nomEnregistrement(TR('le.nom'), new Date()), page: null });
    LE.on = true;
    LE.prevenu = false;
    LE.duree = e.duree;
    LE.attente = e.attente;
    LE.dossier = e.dossier;
    status(TR('le.st.start', { dir: e.dossier }) + (e.hors_choix ? ` ${TR('lbc.st.repli')}` : ''), true);
    LE.t = window.setTimeout(sonder, POLL_MS);
  } catch (err) {
    status(TR('le.st.err', { e: texteErreur(err) }));
  } finally {
    LE.bascule = false;
    leVoir();
  }
}

export async function leArreter(raison: string | null = null): Promise<void> {
  if (!LE.on || LE.bascule) return;
  LE.bascule = true;
  clearTimeout(LE.t);
  try {
    const r = await appel('enregistrement_arreter');
    let m = TR('le.st.ok', { name: r.nom, d: texteDuree(r.duree, decimaleLangue()) });
    const pourquoi = r.raison ?? raison;
    if (pourquoi) m += ` ${pourquoi}`;
    if (r.perdus > 0.05) m += ` ${TR('le.st.perdus', { s: r.perdus.toFixed(1).replace('.', decimaleLangue()) })}`;
    lbcFini(m, r.chemin, false);
  } catch (err) {
    status(TR('le.st.err', { e: texteErreur(err) }));
  } finally {
    LE.on = false;
    LE.bascule = false;
    LE.duree = 0;
    leVoir();
  }
}

export function leBasculer(): void {
  void (LE.on ? leArreter() : leDemarrer());
}

/** Shift + R anywhere but text fields, the settings, dialogs (the About box) and the format popover. */
function touche(e: KeyboardEvent): void {
  if (e.defaultPrevented || e.repeat || !e.shiftKey || e.ctrlKey || e.altKey || e.metaKey || e.key.toLowerCase() !== 'r') return;
  if (dansChamp(e.target) || menuOuvert() || popOuverte() || document.activeElement?.closest('#settings, [role="dialog"]')) return;
  e.preventDefault();
  leBasculer();
}

export function installerEnregistrement(): void {
  const b = $<HTMLButtonElement>('#recBtn');
  if (b && NATIVE) {
    b.hidden = false;
    b.addEventListener('click', leBasculer);
    void appel('enregistrement_dossier', {}).then(
      (d) => {
        LE.dossier = d;
        leVoir();
      },
      () => {},
    );
  }
  leVoir();
  document.addEventListener('keydown', touche);
  // Closing the page while recording finishes the file with its final header.
  addEventListener('pagehide', () => {
    if (LE.on) void appel('enregistrement_arreter').catch(() => {});
  });
}

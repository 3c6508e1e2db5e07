// The Atelier's settings panel: every setting of the selected layer, or of the
// creation's background and effects, in folding sections. A number is a value
// field (with the animation menu for the layers' and the effects' numbers), a
// choice a row of toggles or a drop-down, then check boxes, colours, texts,
// images and the drawing row. A live change is saved without an undo step and
// the end of a gesture records one. The panel is rebuilt when what it shows
// changes (another selection, a choice some settings depend on, an animation
// added); otherwise its fields only show the values again.

import { codeLangue, el, openGripMenu, SG, status, store, TL, TR, type CleTexte } from '../../cadre/index.ts';
import { colorField, ligneAnimation, menuAnimation, numField, type ChampValeur, type LigneAnimation } from '../champs/index.ts';
import {
  CHOIX_BAND,
  CHOIX_CADRAGE,
  CHOIX_COULEURS,
  CHOIX_COUPS,
  CHOIX_FOND,
  CHOIX_MELANGE,
  CHOIX_RANGEE_MAX,
  CHOIX_SYMETRIE,
  cleForme,
  clesConditions,
  COMMON_NUMS,
  CV_COMMON,
  cvModPlace,
  cvSpecs,
  FX_DEF,
  FX_NUMS,
  BG_DEF,
  lirePlis,
  reglageVisible,
  sectionPliee,
  typeCalque,
  type Calque,
  type Creation,
  type EntreeNum,
  type Modulation,
  type Mods,
  type OptionsChoix,
  type ReglageUi,
  type SonsMod,
  type Spec,
  type TypeCalque,
  type Unite,
} from '../commun/index.ts';
import './reglages.css';
import { LIENS } from './liens.ts';

/** Storage key (under "ulma:") of the sections' fold state. */
export const CLE_PLIS = 'creer-sections';
/** Longest text of a text setting. */
const TEXTE_CHAMP_MAX = 120;
/** Longest side of a chosen image once reduced, px. */
const IMAGE_COTE = 640;

/** An animated field of the panel: its live marker follows the frame's features. */
interface Marqueur {
  champ: ChampValeur;
  stocke: () => unknown;
  mod: () => Modulation | undefined;
  spec: Spec;
}

const R = {
  panneau: null as HTMLElement | null,
  titre: null as HTMLElement | null,
  des: null as HTMLButtonElement | null,
  reset: null as HTMLButtonElement | null,
  corps: null as HTMLElement | null,
  /** What the built panel shows; another value rebuilds it. */
  sig: '',
  /** Refreshes the shown values of the built widgets. */
  maj: [] as (() => void)[],
  marqueurs: [] as Marqueur[],
  lignes: [] as LigneAnimation[],
  /** A rebuild waits for the typing or the gesture under way to end. */
  attente: false,
};

const plis = (): Record<string, boolean> => lirePlis(store.get<unknown>(CLE_PLIS, {}));

const courante = (): Creation | null => LIENS.at?.courante() ?? null;
function calqueChoisi(c: Creation | null): Calque | null {
  const sel = LIENS.at?.ST.sel;
  return (c && sel && sel !== 'bg' && c.layers.find((l) => l.id === sel)) || null;
}

/** Saves the edit: with `final` one undo step and the layer list redrawn. */
function changer(final: boolean): void {
  LIENS.at?.changer(final);
  if (final) LIENS.rendreCalques();
}

// ---- widgets ----

function ligne(lab: string, ...enfants: HTMLElement[]): HTMLElement {
  const l = el('label', 'rg-ligne');
  l.append(el('span', 'rg-lab', lab), ...enfants);
  return l;
}

interface Nombre {
  e: EntreeNum;
  get: () => unknown;
  set: (v: number) => void;
  def: number;
  spec: Spec;
  /** The modulations it may take (none for the background's own numbers). */
  mods?: { lire: () => Mods | undefined; ecrire: (m: Mods | undefined) => void };
}

function nombre(n: Nombre): HTMLElement {
  const [cle, lab, min, max, step, o] = n.e;
  const texte = TL(lab);
  const valeur = (): number => {
    const v = n.get();
    return typeof v === 'number' && Number.isFinite(v) ? v : n.def;
  };
  const mod = (): Modulation | undefined => n.mods?.lire()?.[cle];
  const cible = n.mods
    ? {
        lab: texte,
        mod,
        regler(m: Modulation | undefined, final: boolean) {
          const avant = mod()?.src;
          const tous: Mods = { ...n.mods!.lire() };
          if (m) tous[cle] = m;
          else delete tous[cle];
          n.mods!.ecrire(Object.keys(tous).length ? tous : undefined);
          changer(final);
          if (final && avant !== m?.src) renderProps();
        },
      }
    : null;
  const champ = numField({
    lab: texte,
    get: valeur,
    set: (v, final) => {
      n.set(v);
      changer(final);
    },
    min,
    max,
    step,
    ...(o?.unit !== undefined ? { u: o.unit as Unite } : {}),
    hard: n.spec.hard,
    def: n.def,
    ...(cible ? { onMenu: (ch: ChampValeur, reset: () => void) => menuAnimation(ch, cible, reset) } : {}),
  });
  R.maj.push(champ.rafraichir);
  const boite = el('div', 'rg-nombre');
  boite.dataset['k'] = cle;
  boite.append(ligne(texte, champ.el));
  if (cible) {
    const l = ligneAnimation(cible);
    if (l) {
      boite.append(l.el);
      R.lignes.push(l);
      R.marqueurs.push({ champ, stocke: valeur, mod, spec: n.spec });
    }
  }
  return boite;
}

function choix(lab: string, options: OptionsChoix, get: () => unknown, set: (v: string) => void, rebatir = false): HTMLElement {
  const texte = TL(lab);
  const choisir = (v: string) => {
    if (v === get()) return;
    set(v);
    changer(true);
    if (rebatir) renderProps();
    else for (const f of R.maj) f();
  };
  if (options.length <= CHOIX_RANGEE_MAX) {
    const rangee = el('div', 'rg-bascules');
    rangee.setAttribute('role', 'group');
    rangee.setAttribute('aria-label', texte);
    const boutons = options.map(([v, l]) => {
      const b = el('button', 'btn sm rg-bascule', TL(l));
      b.type = 'button';
      b.addEventListener('click', () => choisir(v));
      rangee.append(b);
      return [v, b] as const;
    });
    const maj = () => {
      for (const [v, b] of boutons) {
        b.setAttribute('aria-pressed', String(v === get()));
        b.classList.toggle('on', v === get());
      }
    };
    maj();
    R.maj.push(maj);
    const l = el('div', 'rg-ligne');
    l.append(el('span', 'rg-lab', texte), rangee);
    return l;
  }
  const b = el('button', 'btn sm rg-deroulant');
  b.type = 'button';
  b.setAttribute('aria-haspopup', 'menu');
  const maj = () => {
    const o = options.find(([v]) => v === get()) ?? options[0];
    b.textContent = o ? TL(o[1]) : '';
    b.setAttribute('aria-label', `${texte} : ${b.textContent}`);
  };
  maj();
  R.maj.push(maj);
  b.addEventListener('click', () => {
    openGripMenu(
      b,
      options.map(([v, l]) => ({ lab: TL(l), on: v === get(), act: () => choisir(v) })),
      'rg-menu',
    );
  });
  const l = el('div', 'rg-ligne');
  l.append(el('span', 'rg-lab', texte), b);
  return l;
}

function caseACocher(lab: string, get: () => unknown, set: (v: boolean) => void, rebatir = false): HTMLElement {
  const l = el('label', 'rg-case');
  const c = el('input');
  c.type = 'checkbox';
  const maj = () => {
    c.checked = get() === true;
  };
  maj();
  R.maj.push(maj);
  c.addEventListener('change', () => {
    set(c.checked);
    changer(true);
    if (rebatir) renderProps();
  });
  l.append(c, el('span', '', TL(lab)));
  return l;
}

/** One colour field, or two with "→" and the swap button. */
function couleurs(lab: string, cles: readonly string[], o: Record<string, unknown>, defs: Readonly<Record<string, unknown>>): HTMLElement {
  const lire = (k: string) => (typeof o[k] === 'string' ? (o[k] as string) : String(defs[k] ?? '#000000'));
  const champs = cles.map((k, i) => {
    const f = colorField(
      () => lire(k),
      (v, final) => {
        o[k] = v;
        changer(final);
      },
      cles.length > 1 ? TR(i === 0 ? 'rg.c1' : 'rg.c2') : undefined,
    );
    R.maj.push(f.rafraichir);
    return f;
  });
  const boite = el('div', 'rg-couleurs');
  boite.append(champs[0]!.el);
  if (cles.length > 1) {
    const [a, b] = cles as [string, string];
    const inv = el('button', 'ib sm rg-inverser', '⇄');
    inv.type = 'button';
    inv.title = TR('rg.swap');
    inv.setAttribute('aria-label', inv.title);
    inv.addEventListener('click', () => {
      const va = lire(a);
      o[a] = lire(b);
      o[b] = va;
      changer(true);
      for (const f of champs) f.rafraichir();
    });
    boite.append(el('span', 'rg-fleche', '→'), champs[1]!.el, inv);
  }
  const l = el('div', 'rg-ligne');
  l.append(el('span', 'rg-lab', TL(lab)), boite);
  return l;
}

function texte(lab: string, get: () => unknown, set: (v: string) => void): HTMLElement {
  const t = el('input', 'rg-texte');
  t.type = 'text';
  t.maxLength = TEXTE_CHAMP_MAX;
  t.spellcheck = false;
  t.setAttribute('aria-label', TL(lab));
  const maj = () => {
    if (document.activeElement !== t) t.value = typeof get() === 'string' ? (get() as string) : '';
  };
  maj();
  R.maj.push(maj);
  // The keys typed stay in the box (no shortcut of the page).
  t.addEventListener('keydown', (e) => e.stopPropagation());
  t.addEventListener('input', () => {
    set(t.value.slice(0, TEXTE_CHAMP_MAX));
    changer(false);
  });
  t.addEventListener('change', () => changer(true));
  t.addEventListener('blur', () => {
    if (R.attente) queueMicrotask(renderProps);
  });
  return ligne(TL(lab), t);
}

/** The image file reduced to at most 640 px on its longer side, as WebP at quality 0.86 (PNG when WebP cannot be made). */
function reduireImage(f: File): Promise<{ url: string; w: number; h: number } | null> {
  return new Promise((fin) => {
    const url = URL.createObjectURL(f);
    const img = new Image();
    img.onload = () => {
      URL.revokeObjectURL(url);
      const k = Math.min(1, IMAGE_COTE / Math.max(img.naturalWidth, img.naturalHeight, 1));
      const w = Math.max(1, Math.round(img.naturalWidth * k));
      const h = Math.max(1, Math.round(img.naturalHeight * k));
      const cv = Object.assign(document.createElement('canvas'), { width: w, height: h });
      const c = cv.getContext('2d');
      if (!c || !img.naturalWidth) return fin(null);
      c.drawImage(img, 0, 0, w, h);
      try {
        let d = cv.toDataURL('image/webp', 0.86);
        if (!d.startsWith('data:image/webp')) d = cv.toDataURL('image/png');
        fin({ url: d, w, h });
      } catch {
        fin(null);
      }
    };
    img.onerror = () => {
      URL.revokeObjectURL(url);
      fin(null);
    };
    img.src = url;
  });
}

function image(lab: string, get: () => unknown, set: (v: string) => void): HTMLElement {
  const boite = el('div', 'rg-image');
  const vignette = el('img', 'rg-vignette');
  vignette.alt = '';
  const choisir = el('button', 'btn sm');
  choisir.type = 'button';
  const retirer = el('button', 'btn sm', TR('rg.img.del'));
  retirer.type = 'button';
  const fichier = el('input');
  fichier.type = 'file';
  fichier.accept = 'image/*';
  fichier.hidden = true;
  const maj = () => {
    const v = typeof get() === 'string' ? (get() as string) : '';
    vignette.hidden = !v;
    if (v && vignette.src !== v) vignette.src = v;
    choisir.textContent = TR(v ? 'rg.img.change' : 'rg.img.choose');
    retirer.disabled = !v;
  };
  maj();
  R.maj.push(maj);
  choisir.addEventListener('click', () => fichier.click());
  fichier.addEventListener('change', () => {
    const f = fichier.files?.[0];
    fichier.value = '';
    if (!f) return;
    void reduireImage(f).then((r) => {
      if (!r) return;
      set(r.url);
      changer(true);
      maj();
      status(TR('rg.img.st', { w: r.w, h: r.h }), true);
    });
  });
  retirer.addEventListener('click', () => {
    set('');
    changer(true);
    maj();
  });
  const boutons = el('div', 'rg-image-boutons');
  boutons.append(choisir, retirer);
  boite.append(vignette, boutons, fichier);
  const l = el('div', 'rg-ligne rg-ligne-haute');
  l.append(el('span', 'rg-lab', TL(lab)), boite);
  return l;
}

function dessin(L: Calque, cle: string): HTMLElement {
  const traits = (): unknown[] => (Array.isArray(L[cle]) ? (L[cle] as unknown[]) : []);
  const n = traits().length;
  const enCours = LIENS.dessinEnCours() === L.id;
  const boite = el('div', 'rg-dessin');
  boite.append(el('span', 'rg-traits', n === 0 ? TR('rg.draw.none') : TR(n === 1 ? 'rg.draw.one' : 'rg.draw.n', { n })));
  const b = (t: CleTexte, f: () => void, classe = 'btn sm') => {
    const x = el('button', classe, TR(t));
    x.type = 'button';
    x.addEventListener('click', f);
    return x;
  };
  const debut = enCours
    ? b('rg.draw.end', () => LIENS.dessinFin(), 'btn sm primary on')
    : b(n ? 'rg.draw.more' : 'rg.draw.start', () => LIENS.dessinDebut(L.id));
  if (enCours) debut.setAttribute('aria-pressed', 'true');
  const dernier = b('rg.draw.undo', () => {
    L[cle] = traits().slice(0, -1);
    changer(true);
    renderProps();
  });
  const tout = b('rg.draw.clear', () => {
    L[cle] = [];
    changer(true);
    renderProps();
  });
  dernier.disabled = tout.disabled = n === 0;
  const boutons = el('div', 'rg-dessin-boutons');
  boutons.append(debut, dernier, tout);
  boite.append(boutons);
  return boite;
}

const note = (t: string): HTMLElement => el('p', 'rg-note', t);

// ---- sections ----

function section(cle: string, titre: CleTexte, contenu: HTMLElement[], L: Calque | null, des?: string): HTMLElement {
  const s = el('section', 'rg-sec');
  s.dataset['sec'] = cle;
  const tete = el('div', 'rg-sec-tete');
  const bouton = el('button', 'rg-sec-h');
  bouton.type = 'button';
  const corps = el('div', 'rg-sec-corps');
  const nom = TR(titre);
  bouton.append(el('span', 'rg-chevron'), el('span', 'rg-sec-titre', nom));
  const montrer = (plie: boolean) => {
    bouton.setAttribute('aria-expanded', String(!plie));
    corps.hidden = plie;
    s.classList.toggle('plie', plie);
  };
  montrer(sectionPliee(plis(), cle, L));
  bouton.addEventListener('click', () => {
    const p = plis();
    const plie = !corps.hidden;
    p[cle] = plie;
    store.set(CLE_PLIS, p);
    montrer(plie);
  });
  tete.append(bouton);
  if (des) {
    const d = el('button', 'ib sm rg-des', '⚄');
    d.type = 'button';
    d.title = TR('gen.des.t', { name: nom });
    d.setAttribute('aria-label', d.title);
    d.addEventListener('click', () => LIENS.desSection(des));
    tete.append(d);
  }
  corps.append(...contenu);
  s.append(tete, corps);
  return s;
}

// ---- content ----

/** The effects' numbers of a group, with their animations (the creation's `fxMods`). */
function effets(c: Creation, groupe: keyof typeof FX_NUMS): HTMLElement[] {
  const specs = cvSpecs('fx');
  return FX_NUMS[groupe].map((e) =>
    nombre({
      e,
      get: () => c.fx[e[0]],
      set: (v) => (c.fx[e[0]] = v),
      def: Number(FX_DEF[e[0]] ?? 0),
      spec: specs[e[0]]!,
      mods: {
        lire: () => c.fxMods,
        ecrire: (m) => {
          if (m) c.fxMods = m;
          else delete c.fxMods;
        },
      },
    }),
  );
}

/** A number of the background itself (no animation). */
function nombreFond(c: Creation, e: EntreeNum): HTMLElement {
  const [cle, , min, max, , o] = e;
  const bg = c.bg as unknown as Record<string, unknown>;
  const spec: Spec = { min, max, step: e[4], hard: o?.lim ?? [min, max], int: false };
  return nombre({ e, get: () => bg[cle], set: (v) => (bg[cle] = v), def: Number((BG_DEF as unknown as Record<string, unknown>)[cle] ?? 0), spec });
}

function contenuFond(c: Creation): HTMLElement[] {
  const bg = c.bg as unknown as Record<string, unknown>;
  const fond: HTMLElement[] = [
    choix(
      'Fond',
      CHOIX_FOND,
      () => c.bg.mode,
      (v) => (c.bg.mode = v),
      true,
    ),
  ];
  if (c.bg.mode === 'image') {
    fond.push(
      image(
        'Image',
        () => c.bg.img,
        (v) => (c.bg.img = v),
      ),
      nombreFond(c, ['imgDim', 'Assombrir', 0, 1, 0.01, { unit: '%' }]),
      nombreFond(c, ['imgBlur', 'Flou', 0, 20, 0.1, { unit: 'px', lim: [0, 80] }]),
      nombreFond(c, ['imgZoom', 'Zoom sur les coups', 0, 1, 0.01, { unit: '%', lim: [0, 5] }]),
      couleurs('Couleur autour', ['c1'], bg, BG_DEF as unknown as Record<string, unknown>),
    );
  } else {
    const un = c.bg.mode === 'solid';
    fond.push(couleurs(un ? 'Couleur' : 'Couleurs', un ? ['c1'] : ['c1', 'c2'], bg, BG_DEF as unknown as Record<string, unknown>));
    if (c.bg.mode === 'conic') fond.push(nombreFond(c, ['spin', 'Vitesse de rotation', -1, 1, 0.01, { lim: [-10, 10] }]));
  }
  fond.push(
    ...effets(c, 'bg'),
    choix(
      'Dans la bande du lecteur',
      CHOIX_CADRAGE,
      () => c.fx['bandFit'],
      (v) => (c.fx['bandFit'] = v),
    ),
    note(TR('rg.n.band')),
  );
  return [
    section('bg', 'rg.s.bg', fond, null),
    section('trail', 'rg.s.trail', [...effets(c, 'trail'), note(TR('rg.n.trail'))], null, 'trail'),
    section('cam', 'rg.s.cam', effets(c, 'cam'), null, 'cam'),
    section(
      'fin',
      'rg.s.fin',
      [
        choix(
          'Symétrie de l’image',
          CHOIX_SYMETRIE,
          () => c.fx['mirror'],
          (v) => (c.fx['mirror'] = v),
        ),
        ...effets(c, 'fin'),
        note(TR('rg.n.fin')),
      ],
      null,
    ),
  ];
}

/** A layer's number: common or of its type, with its animations (the layer's `mods`). */
function nombreCalque(L: Calque, e: EntreeNum, d: TypeCalque | null): HTMLElement {
  const cle = e[0];
  const def = Object.hasOwn(CV_COMMON, cle) ? CV_COMMON[cle] : d?.def[cle];
  const spec = cvSpecs(L.type)[cle] ?? { min: e[2], max: e[3], step: e[4], hard: e[5]?.lim ?? [e[2], e[3]], int: e[4] >= 1 };
  return nombre({
    e,
    get: () => L[cle],
    set: (v) => (L[cle] = v),
    def: typeof def === 'number' ? def : 0,
    spec,
    mods: {
      lire: () => L.mods,
      ecrire: (m) => {
        if (m) L.mods = m;
        else delete L.mods;
      },
    },
  });
}

const estNombre = (r: ReglageUi): r is EntreeNum => typeof r[2] === 'number';

/** The type's own settings, in order, those whose condition holds. */
function reglagesType(L: Calque, d: TypeCalque): HTMLElement[] {
  const dependances = clesConditions(d);
  const sortie: HTMLElement[] = [];
  for (const r of d.ui ?? []) {
    const [cle, lab] = r;
    if (!reglageVisible(d, cle, L)) continue;
    const get = () => (Object.hasOwn(L, cle) ? L[cle] : d.def[cle]);
    if (estNombre(r)) sortie.push(nombreCalque(L, r, d));
    else if (Array.isArray(r[2])) sortie.push(choix(lab, r[2] as OptionsChoix, get, (v) => (L[cle] = v), dependances.has(cle)));
    else if (r[2] === 'b') sortie.push(caseACocher(lab, get, (v) => (L[cle] = v), dependances.has(cle)));
    else if (r[2] === 't') sortie.push(texte(lab, get, (v) => (L[cle] = v)));
    else if (r[2] === 'img') sortie.push(image(lab, get, (v) => (L[cle] = v)));
    else if (r[2] === 'draw') sortie.push(dessin(L, cle));
  }
  return sortie;
}

function contenuCalque(L: Calque): HTMLElement[] {
  const d = typeCalque(L.type);
  const nums = (g: keyof typeof COMMON_NUMS) => COMMON_NUMS[g].map((e) => nombreCalque(L, e, d));
  const val = (k: string) => () => (Object.hasOwn(L, k) ? L[k] : CV_COMMON[k]);
  const son: HTMLElement[] = [];
  if (!d?.noBand) son.push(choix('Fréquences', CHOIX_BAND, val('band'), (v) => (L['band'] = v)));
  son.push(...nums('snd'));
  if (d?.kick) son.push(choix('Les coups, ce sont', CHOIX_COUPS, val('trig'), (v) => (L['trig'] = v)));
  if (d?.spec) son.push(caseACocher('Inverser les fréquences (aigus en premier)', val('rev'), (v) => (L['rev'] = v)));

  const ulma = L.type === 'ulma';
  const forme = d ? reglagesType(L, d) : [];
  if (d?.note) forme.push(note(TL(d.note)));

  const pos = [
    ...nums('pos'),
    caseACocher('Miroir gauche ↔ droite', val('flipX'), (v) => (L['flipX'] = v)),
    caseACocher('Miroir haut ↕ bas', val('flipY'), (v) => (L['flipY'] = v)),
    ...nums('kal'),
    caseACocher('Kaléidoscope en miroir (une copie sur deux retournée)', val('kalMir'), (v) => (L['kalMir'] = v)),
  ];

  const mode = val('cmode')();
  const col: HTMLElement[] = [choix('Couleurs', CHOIX_COULEURS, val('cmode'), (v) => (L['cmode'] = v), true)];
  const [etendue, ...autres] = COMMON_NUMS.col;
  if (mode === 'rainbow') col.push(nombreCalque(L, etendue!, d));
  else col.push(couleurs(mode === 'one' ? 'Couleur' : 'Dégradé', mode === 'one' ? ['c1'] : ['c1', 'c2'], L, CV_COMMON));
  col.push(
    ...autres.map((e) => nombreCalque(L, e, d)),
    choix('Mélange', CHOIX_MELANGE, val('blend'), (v) => (L['blend'] = v)),
    note(TR('rg.n.col')),
  );

  return [
    section('snd', 'rg.s.snd', son, L),
    section(cleForme(L.type), 'rg.s.shape', forme, L, ulma ? undefined : 'shape'),
    section('pos', 'rg.s.pos', pos, L, 'pos'),
    section('rep', 'rg.s.rep', [...nums('rep'), note(TR('rg.n.rep'))], L, 'rep'),
    section('echo', 'rg.s.echo', [...nums('echo'), note(TR('rg.n.echo'))], L, 'echo'),
    section('col', 'rg.s.col', col, L, 'col'),
  ];
}

// ---- building ----

/** What the panel shows, without the values its fields show: another value rebuilds it. */
function signature(): string {
  const c = courante();
  if (!c) return `vide|${codeLangue()}`;
  const L = calqueChoisi(c);
  if (!L) {
    const m = c.fxMods ?? {};
    return JSON.stringify([c.id, 'bg', codeLangue(), c.bg.mode, Object.entries(m).map(([k, x]) => k + x.src)]);
  }
  const d = typeCalque(L.type);
  const visibles = (d?.ui ?? []).filter((r) => d && reglageVisible(d, r[0], L)).map((r) => r[0]);
  const traits = (d?.ui ?? []).filter((r) => r[2] === 'draw').map((r) => (Array.isArray(L[r[0]]) ? (L[r[0]] as unknown[]).length : 0));
  const m = L.mods ?? {};
  return JSON.stringify([
    c.id,
    L.id,
    codeLangue(),
    L.type,
    L.name,
    L['cmode'],
    visibles,
    traits,
    LIENS.dessinEnCours() === L.id,
    Object.entries(m).map(([k, x]) => k + x.src),
  ]);
}

/** Typing or a drag goes on in the panel: it is not rebuilt under it. */
function occupe(): boolean {
  const a = document.activeElement;
  const dedans = !!a && !!R.corps?.contains(a);
  return (dedans && a instanceof HTMLInputElement && a.type === 'text') || (SG.gest && dedans);
}

/** Builds the panel again for the selection (keeping its scroll position). */
export function renderProps(): void {
  const corps = R.corps;
  if (!corps) return;
  if (occupe()) {
    R.attente = true;
    return;
  }
  R.attente = false;
  const c = courante();
  const L = calqueChoisi(c);
  const defile = corps.scrollTop;
  R.maj = [];
  R.marqueurs = [];
  R.lignes = [];
  R.sig = signature();
  if (R.titre)
    R.titre.textContent = !c ? TR('pnl.t.props') : L ? (typeof L.name === 'string' && L.name) || TL(typeCalque(L.type)?.lab ?? L.type) : TR('rg.bg.h');
  if (R.des) R.des.disabled = !c;
  if (R.reset) R.reset.disabled = !c;
  corps.replaceChildren(...(!c ? [] : L ? contenuCalque(L) : contenuFond(c)));
  corps.scrollTop = defile;
}

/** The panel after a change elsewhere: rebuilt when what it shows changed, else its values shown again. */
export function rendreReglages(): void {
  if (R.attente || signature() !== R.sig) {
    renderProps();
    return;
  }
  for (const f of R.maj) f();
}

/** The live markers of the animated fields and the tempo of their lines follow the frame's features. */
export function suivreReglages(F: SonsMod): void {
  for (const m of R.marqueurs) {
    const mod = m.mod();
    m.champ.marquer(mod ? cvModPlace(m.stocke(), mod, m.spec, F) : null);
  }
  for (const l of R.lignes) l.suivre(F);
}

/** Builds the panel "props" into `panneau` (its heading `tete`): the heading's name, dice and reset, and the scrolling body. */
export function installerReglages(panneau: HTMLElement, tete: HTMLElement): void {
  R.panneau = panneau;
  R.titre = tete.querySelector<HTMLElement>('.cr-titre') ?? el('span', 'cr-titre');
  R.titre.classList.add('rg-titre');
  const bouton = (titre: CleTexte, glyphe: string, f: () => void) => {
    const b = el('button', 'ib sm', glyphe);
    b.type = 'button';
    b.title = TR(titre);
    b.setAttribute('aria-label', b.title);
    b.addEventListener('click', f);
    return b;
  };
  R.des = bouton('rg.dice.t', '⚄', () => LIENS.desSelection());
  R.reset = bouton('rg.reset.t', '↺', () => LIENS.retablirSelection());
  if (!R.titre.isConnected) tete.append(R.titre);
  tete.append(el('span', 'rg-espace'), R.des, R.reset);
  R.corps = el('div', 'defile rg-corps');
  R.corps.id = 'propsBody';
  R.corps.dataset['champs'] = '';
  R.corps.addEventListener('focusout', () => {
    if (R.attente) setTimeout(() => R.attente && renderProps(), 0);
  });
  panneau.append(R.corps);
  LIENS.rendreReglages = rendreReglages;
  renderProps();
}

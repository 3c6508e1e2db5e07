// The display names of folder nodes: the back end names its roots in French.

import type { CleTexte, Traduire } from '../../cadre/commun/index.ts';

const RACINES_CONNUES: Record<string, CleTexte> = {
  Bureau: 'tree.q.desk',
  Téléchargements: 'tree.q.dl',
  Musique: 'tree.q.music',
  Documents: 'tree.q.doc',
  Vidéos: 'tree.q.vid',
  'Dossier personnel': 'tree.q.home',
};

/** Display name of a folder node: the back end names its roots in French. */
export function nomNoeud(node: { name: string; parent: unknown; native?: boolean; kind?: string | null }, tr: Traduire): string {
  if (node.parent || !node.native || node.kind === 'fav') return node.name;
  const cle = RACINES_CONNUES[node.name];
  if (cle) return tr(cle);
  if (node.name.startsWith('Disque ')) return tr('tree.disk', { d: node.name.slice('Disque '.length) });
  return node.name;
}

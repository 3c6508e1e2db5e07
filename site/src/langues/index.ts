// The language tables of this version: code, own name, table. Adding a
// language means adding one table here.
import type { Bloc, Source } from '../cadre/commun/index.ts';
import { de } from './de.ts';
import { en } from './en.ts';
import { es } from './es.ts';
import { fr } from './fr.ts';
import { ja } from './ja.ts';
import { ptBR } from './pt-BR.ts';

export const TABLES: readonly (Source & { bloc: Bloc })[] = [
  { code: 'fr', nom: 'Français', bloc: fr },
  { code: 'de', nom: 'Deutsch', bloc: de },
  { code: 'en', nom: 'English', bloc: en },
  { code: 'es', nom: 'Español', bloc: es },
  { code: 'ja', nom: '日本語', bloc: ja },
  { code: 'pt-BR', nom: 'Português (Brasil)', bloc: ptBR },
];

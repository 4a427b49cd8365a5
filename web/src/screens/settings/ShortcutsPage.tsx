// The page "shortcuts": the player's key combinations, each reassignable.
import { Keyboard, MonitorPlay, PanelTop } from 'lucide-react';
import { useEffect, useState } from 'react';
import { SettingGroup, SettingRow } from '../../components/controls';
import { useAppStore } from '../../store/hooks';
import { DEFAULT_SHORTCUTS, SHORTCUT_TEXTS, shortcutLabel, type ShortcutAction } from '../../store/shortcuts';
import { store } from '../../store/store';
import { captureKeys, captureOutcome } from './shortcutCapture';

const PIP_KEYS: readonly [string, string][] = [
  ['Navigation ±5 s / ±1 min', 'Flèches gauche/droite et haut/bas.'],
  ['Lecture / Pause', 'Espace ou P'],
  ['Volume + / -', '9 / 0 ou / et *'],
  ['Muet', 'M'],
  ['Plein écran / quitter', 'F ou Échap'],
  ['Affichage / piste des sous-titres', 'V, J, Maj+J'],
  ['Décalage des sous-titres', 'Z (-0,1 s), Maj+Z / X (+0,1 s)'],
  ['Désentrelacement', 'D'],
  ["Format d'image", 'A'],
  ['Vitesse de lecture', '[ / ], { / }, Retour arrière'],
  ['Afficher les raccourcis actifs', '?'],
];

function saveShortcut(action: ShortcutAction, combo: string) {
  void store.getState().setSettings((s) => ({ ...s, shortcuts: { ...(s.shortcuts ?? {}), [action]: combo } }));
}

export function ShortcutsPage() {
  const shortcuts = useAppStore((s) => s.settings?.shortcuts ?? {});
  const [capturing, setCapturing] = useState<ShortcutAction | null>(null);

  useEffect(() => {
    if (!capturing) return;
    return captureKeys((e) => {
      const outcome = captureOutcome(e);
      if (outcome === 'ignore') return false;
      if (outcome !== 'cancel') saveShortcut(capturing, outcome.combo);
      setCapturing(null);
      return true;
    });
  }, [capturing]);

  return (
    <>
      <SettingGroup
        title="Lecteur"
        icon={<Keyboard size={18} />}
        extra={
          <button className="btn" onClick={() => void store.getState().setSettings({ shortcuts: {} })}>
            Réinitialiser
          </button>
        }
      >
        {(Object.keys(DEFAULT_SHORTCUTS) as ShortcutAction[]).map((action) => {
          const combo = shortcuts[action] || DEFAULT_SHORTCUTS[action];
          return (
            <SettingRow key={action} title={SHORTCUT_TEXTS[action].label} description={SHORTCUT_TEXTS[action].description}>
              <kbd className="shortcut-key" data-action={action}>
                {capturing === action ? 'Appuyez sur une touche…' : shortcutLabel(combo)}
              </kbd>
              <button className="btn" onClick={() => setCapturing(action)}>
                Réassigner
              </button>
            </SettingRow>
          );
        })}
      </SettingGroup>
      <SettingGroup title="Fenêtre PiP mpv (touches mpv natives)" icon={<MonitorPlay size={18} />}>
        {PIP_KEYS.map(([title, keys]) => (
          <SettingRow key={title} title={title}>
            <kbd className="shortcut-key">{keys}</kbd>
          </SettingRow>
        ))}
      </SettingGroup>
      <SettingGroup title="Dialogues et panneaux" icon={<PanelTop size={18} />}>
        <SettingRow title="Fermer la boîte active" description="Ferme la fenêtre, le menu ou le popover ouvert.">
          <kbd className="shortcut-key">Échap</kbd>
        </SettingRow>
      </SettingGroup>
    </>
  );
}

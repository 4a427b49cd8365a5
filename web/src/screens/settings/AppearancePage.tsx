// The page "appearance": theme, language, text and logo sizes, guide tiles
// and quality badges.
import { Check, LayoutGrid, Palette } from 'lucide-react';
import { SettingGroup, SettingRow } from '../../components/controls';
import { LANGUAGES } from '../../i18n';
import { useAppStore } from '../../store/hooks';
import { ChoiceSetting, SwitchSetting } from './fields';
import { SegmentControl } from './inputs';
import { asText } from './settingValues';
import { isTvPlatform } from './tabs';
import { saveSetting, useSettingValue } from './useSetting';

export const THEMES = [
  { value: 'dark', name: 'Sombre', swatches: ['#0b0e14', '#161b25', '#3ea6ff'] },
  { value: 'oled', name: 'OLED', swatches: ['#000000', '#141414', '#3ea6ff'] },
  { value: 'luna', name: 'Luna', swatches: ['#0a0b1e', '#1b1e40', '#8b7cff'] },
  { value: 'forest', name: 'Forêt', swatches: ['#0a1410', '#172a22', '#3ddc97'] },
  { value: 'sunset', name: 'Crépuscule', swatches: ['#140c0e', '#2a1a1f', '#ff7a59'] },
  { value: 'light', name: 'Clair', swatches: ['#f3f5f9', '#ffffff', '#1f73e6'] },
] as const;

const LOGO_SIZES = [
  { value: 'small', label: 'Plus petits' },
  { value: 'standard', label: 'Standard' },
  { value: 'large', label: 'Plus grands' },
] as const;

export function AppearancePage() {
  const platform = useAppStore((s) => s.platform);
  const theme = asText(useSettingValue('theme'), 'dark') || 'dark';
  const logoSize = asText(useSettingValue('ui.logoSize'), 'standard') || 'standard';
  const uiMode = asText(useSettingValue('uiMode'));

  return (
    <>
      <SettingGroup title="Thème" icon={<Palette size={18} />}>
        <div className="theme-cards" role="radiogroup" aria-label="Thème">
          {THEMES.map((t) => (
            <button
              key={t.value}
              type="button"
              role="radio"
              aria-checked={theme === t.value}
              className={`theme-card${theme === t.value ? ' chosen' : ''}`}
              data-theme-card={t.value}
              onClick={() => void saveSetting('theme', t.value)}
            >
              <span className="theme-swatches">
                {t.swatches.map((c) => (
                  <span key={c} style={{ background: c }} />
                ))}
              </span>
              <span className="theme-name">{t.name}</span>
              {theme === t.value && <Check size={16} className="theme-check" />}
            </button>
          ))}
        </div>
      </SettingGroup>
      <SettingGroup title="Interface" icon={<LayoutGrid size={18} />}>
        {isTvPlatform(platform) && (
          <SettingRow
            title="Mode d'affichage"
            description="Télévision : pilotage à la télécommande, grands textes, liste des chaînes par-dessus la vidéo. Mobile : navigation tactile, onglets en bas."
          >
            <SegmentControl
              value={uiMode === 'mobile' ? 'mobile' : 'tv'}
              options={[
                { value: 'tv', label: 'Télévision' },
                { value: 'mobile', label: 'Mobile' },
              ]}
              onChange={(v) => void saveSetting('uiMode', v)}
            />
          </SettingRow>
        )}
        <ChoiceSetting
          path="language"
          fallback="fr"
          options={LANGUAGES.map((l) => ({ value: l.code, label: l.label }))}
          title="Langue"
          description="Langue des écrans traduits (profils, lecteur, accueil)."
        />
        <ChoiceSetting
          path="ui.textScale"
          numeric
          fallback={1}
          options={[
            { value: '0.9', label: 'Compact' },
            { value: '1', label: 'Standard' },
            { value: '1.1', label: 'Grand' },
            { value: '1.25', label: 'Très grand' },
          ]}
          title="Taille du texte"
          description="Augmente la taille du texte dans l'EPG, Now/Next et les infos du programme."
        />
        <SettingRow title="Taille du logo de la chaîne" description="Ajuste la taille des logos dans la liste des chaînes et dans Now/Next.">
          <SegmentControl value={logoSize} options={LOGO_SIZES} onChange={(v) => void saveSetting('ui.logoSize', v)} />
        </SettingRow>
        <SwitchSetting
          path="roundedEpg"
          fallback={false}
          title="Tuiles EPG arrondies"
          description="Affiche les programmes sous forme de tuiles arrondies et espacées, avec un bloc mis en avant pour le programme en cours."
        />
        <SwitchSetting
          path="qualityBadges"
          fallback
          title="Badges de qualité"
          description="Transforme les mentions de qualité présentes dans les noms de chaînes (HD, 4K, HEVC, 1080P, …) en petits badges à côté du nom."
        />
      </SettingGroup>
    </>
  );
}
